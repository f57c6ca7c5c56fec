/*
 * Adjusts the engine's command line before Chromium reads it and empties the cookie store on
 * request. The two jobs share no state.
 */
#include "QCefViewBrowserApp.h"

#include "include/cef_cookie.h"

QCefViewBrowserApp::QCefViewBrowserApp() = default;

QCefViewBrowserApp::~QCefViewBrowserApp() = default;

void QCefViewBrowserApp::DeleteCookies()
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    // The null callback means nobody is told when the deletion has finished.
    if (manager)
        manager->DeleteCookies("", "", nullptr);
}

void QCefViewBrowserApp::OnBeforeCommandLineProcessing(const CefString &process_type,
                                                       CefRefPtr<CefCommandLine> command_line)
{
    command_line->AppendSwitch("disable-spell-checking");
    command_line->AppendSwitch("disable-extensions");
    command_line->AppendSwitch("disable-pdf-extension");
    command_line->AppendSwitch("enable-direct-write");
    command_line->AppendSwitch("allow-file-access-from-files");
    // Connections are made directly, whatever proxy the system has configured.
    command_line->AppendSwitch("no-proxy-server");
}
