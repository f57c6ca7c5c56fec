// Downloads: the engine's save dialog with the proposed name; download pop-ups close when done.
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"

#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

void QCefViewBrowserHandler::OnBeforeDownload(CefRefPtr<CefBrowser> browser,
                                              CefRefPtr<CefDownloadItem> download_item,
                                              const CefString &suggested_name,
                                              CefRefPtr<CefBeforeDownloadCallback> callback)
{
    CEF_REQUIRE_UI_THREAD();
    const QString name = browserrules::proposedDownloadName(suggested_name.toQString());
    // The download proceeds only through this call; without it the engine cancels the download.
    // The true argument asks for the save dialog.
    callback->Continue(CefString(name), true);
}

void QCefViewBrowserHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefDownloadItem> download_item,
                                               CefRefPtr<CefDownloadItemCallback> callback)
{
    CEF_REQUIRE_UI_THREAD();
    const QString url = download_item->GetURL().toQString();
    // A cancelled download in the main browser does not enter this branch: it is not complete
    // either, so it ends at the last log line.
    if (download_item->IsCanceled() && browser->IsPopup()) {
        PLOG_RECORD(plog::verbose) << "IsCanceled:" << url;
        // The true argument closes the pop-up by force, so its page cannot hold the close up with
        // an unload prompt.
        browser->GetHost()->CloseBrowser(true);
        return;
    }
    if (download_item->IsComplete()) {
        PLOG_RECORD(plog::verbose) << "IsComplete:" << url;
        // A pop-up without a document has loaded no page and served only the download; one that
        // shows a page stays open.
        if (browser->IsPopup() && !browser->HasDocument())
            browser->GetHost()->CloseBrowser(true);
        return;
    }
    PLOG_RECORD(plog::verbose) << "not IsComplete :" << url;
}
