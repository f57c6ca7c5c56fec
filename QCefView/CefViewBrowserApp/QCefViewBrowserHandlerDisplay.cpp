// Display callbacks: address, title.
#include "QCefViewBrowserHandler.h"

#include "CefQString.h"
#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

void QCefViewBrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame, const CefString &url)
{
    CEF_REQUIRE_UI_THREAD();
    if (url.empty() || !isViewAlive())
        return;
    m_hostWidget->onAddressChange(toQString(url));
}

void QCefViewBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title)
{
    CEF_REQUIRE_UI_THREAD();
    if (title.empty() || !isViewAlive())
        return;
    m_hostWidget->onTitleChange(toQString(title));
}
