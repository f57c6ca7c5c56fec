// Load callbacks.
#include "QCefViewBrowserHandler.h"

#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

void QCefViewBrowserHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       int httpStatusCode)
{
    CEF_REQUIRE_UI_THREAD();
    if (isViewAlive())
        m_hostWidget->onLoadEnd(httpStatusCode);
}
