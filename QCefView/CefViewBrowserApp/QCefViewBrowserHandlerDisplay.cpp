// Display callbacks: address, title, icons, full screen, console.
#include "QCefViewBrowserHandler.h"

#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

// Neither the browser nor the frame is examined, so an address change in a pop-up reaches the same
// hook as one in the main page.
void QCefViewBrowserHandler::OnAddressChange(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame, const CefString &url)
{
    CEF_REQUIRE_UI_THREAD();
    if (url.empty() || !isViewAlive())
        return;
    m_hostWidget->onAddressChange(url.toQString());
}

void QCefViewBrowserHandler::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title)
{
    CEF_REQUIRE_UI_THREAD();
    // An empty title is dropped, so the view is not asked to replace its title with nothing.
    if (title.empty() || !isViewAlive())
        return;
    m_hostWidget->onTitleChange(title.toQString());
}

void QCefViewBrowserHandler::OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                                                const std::vector<CefString> &icon_urls)
{
    if (!isViewAlive())
        return;
    // The engine's order is kept, and an empty list is passed on as well, so the view is still
    // called when a page names no icon.
    QList<QString> icons;
    for (const CefString &icon : icon_urls)
        icons.append(icon.toQString());
    m_hostWidget->onIconChange(icons);
}

void QCefViewBrowserHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen)
{
    CEF_REQUIRE_UI_THREAD();
    // The context menu's exit command calls this same hook with false, so the hook must cope with
    // being told to leave full screen twice.
    if (isViewAlive())
        m_hostWidget->onFullscreenModeChange(fullscreen);
}

bool QCefViewBrowserHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser,
                                              cef_log_severity_t level, const CefString &message,
                                              const CefString &source, int line)
{
    CEF_REQUIRE_UI_THREAD();
    // False lets the engine output the console message in its usual way.
    return false;
}
