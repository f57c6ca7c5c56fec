// Focus and keyboard callbacks.
#include "QCefViewBrowserHandler.h"

#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

void QCefViewBrowserHandler::OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next)
{
    CEF_REQUIRE_UI_THREAD();
    // The direction in next is not passed on, so the hook cannot tell forward tabbing from
    // backward.
    if (isViewAlive())
        m_hostWidget->onTakeFocus();
}

void QCefViewBrowserHandler::OnGotFocus(CefRefPtr<CefBrowser> browser)
{
    CEF_REQUIRE_UI_THREAD();
    if (browser)
        browser->GetHost()->SetFocus(true);
    if (isViewAlive())
        m_hostWidget->onGotFocus();
}

bool QCefViewBrowserHandler::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                                        CefEventHandle os_event)
{
    CEF_REQUIRE_UI_THREAD();
    // The value is the UTF-16 character the key produced, widened to int, not its virtual key
    // code.
    if (isViewAlive())
        m_hostWidget->onKeyEvent(static_cast<int>(event.character));
    // False reports the key as unhandled, so the view only observes it.
    return false;
}
