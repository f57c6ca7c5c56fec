#pragma once

#include "include/cef_app.h"

// Engine application object of the browser process; its own browser-process handler.
class QCefViewBrowserApp : public CefApp, public CefBrowserProcessHandler
{
public:
    QCefViewBrowserApp();
    ~QCefViewBrowserApp() override;

    // Deletes every cookie of every site (nothing while the engine has no cookie manager).
    void DeleteCookies();

    // CefApp
    void OnBeforeCommandLineProcessing(const CefString &process_type,
                                       CefRefPtr<CefCommandLine> command_line) override;
    CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() override { return nullptr; }
    CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return nullptr; }

private:
    IMPLEMENT_REFCOUNTING(QCefViewBrowserApp);
};
