// Download callbacks.
#include "QCefViewBrowserHandler.h"

void QCefViewBrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefDownloadItem> download_item,
                                              const CefString &suggested_name,
                                              CefRefPtr<CefBeforeDownloadCallback> callback)
{
    // Not continued: no download is saved.
}
