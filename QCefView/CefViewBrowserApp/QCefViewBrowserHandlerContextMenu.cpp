// Page context menu: the program's entries and their commands.
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"
#include "QCefView.h"

#include "include/wrapper/cef_helpers.h"

#include <plog/Log.h>

#include <QLocale>

using namespace browserrules;

void QCefViewBrowserHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser,
                                                 CefRefPtr<CefFrame> frame,
                                                 CefRefPtr<CefContextMenuParams> params,
                                                 CefRefPtr<CefMenuModel> model)
{
    CEF_REQUIRE_UI_THREAD();
    // The type flags are a bit set, so a click that carries further flags beside CM_TYPEFLAG_PAGE
    // still gets the entries.
    if (!params || !model || (params->GetTypeFlags() & CM_TYPEFLAG_PAGE) == 0)
        return;

    const QLocale::Language language = QLocale::system().language();
    PLOG_RECORD(plog::verbose) << "locale.language()" << static_cast<int>(language);
    // The entries are added to whatever the model already holds. Each command id comes back in
    // OnContextMenuCommand, so a new entry needs a case there.
    for (const MenuEntry &entry : contextMenuEntries(language))
        model->AddItem(entry.commandId, CefString(entry.label.toStdString()));
}

bool QCefViewBrowserHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                                  CefRefPtr<CefFrame> frame,
                                                  CefRefPtr<CefContextMenuParams> params,
                                                  int command_id, EventFlags event_flags)
{
    CEF_REQUIRE_UI_THREAD();
    // True marks a command as handled; false, for ids not listed here, leaves it to the engine's
    // own implementation.
    switch (command_id) {
    case kCmdExitFullscreen:
        if (isViewAlive())
            m_hostWidget->onFullscreenModeChange(false);
        return true;
    case kCmdDevTools:
        // Passing this makes the handler the client of the developer tools window as well, so that
        // window's callbacks arrive here too. The point is the page position whose element is
        // inspected.
        if (browser)
            browser->GetHost()->ShowDevTools(CefWindowInfo(), this, CefBrowserSettings(),
                                             CefPoint(100, 100));
        return true;
    case kCmdReload:
        if (browser)
            browser->Reload();
        return true;
    case kCmdClearCookies:
        // Without a live view nothing is cleared, and the reload is skipped too.
        if (isViewAlive()) {
            m_hostWidget->clearCookies();
            if (browser)
                browser->Reload();
        }
        return true;
    case kCmdZoomIn:
    case kCmdZoomOut:
    case kCmdZoomRestore:
        // applyZoomCommand stands first in the condition, so it runs even when the view is gone.
        // The view gets the new level and its percent text only when that call returns true.
        if (applyZoomCommand(command_id, m_zoomLevel) && isViewAlive()) {
            m_hostWidget->SetZoomLevel(m_zoomLevel);
            m_hostWidget->onPageZoomChange(zoomPercentText(m_zoomLevel));
        }
        return true;
    default:
        return false;
    }
}
