#pragma once

#include "include/cef_app.h"

// Engine application object of the browser process; its own browser-process handler.
//
// Every renderer gets the device properties of this process's lookup as its start information
// (extra_info[0], a dictionary of PDeviceProperties::values()) in place of a lookup of its own.
// Renderers started while the lookup runs wait for its result.
class QCefViewBrowserApp : public CefApp, public CefBrowserProcessHandler
{
public:
    // Create it on the UI thread, before CefInitialize.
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

    // CefBrowserProcessHandler
    void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

private:
    IMPLEMENT_REFCOUNTING(QCefViewBrowserApp);
};
