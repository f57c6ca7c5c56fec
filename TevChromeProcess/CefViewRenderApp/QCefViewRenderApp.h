#pragma once

#include "QCefV8Handler.h"

#include "include/cef_app.h"

#include <string>

// The application object of every child process. In a renderer it takes the main program's
// device properties from its start information, registers the four JavaScript extensions of
// the pages, all served by one QCefV8Handler, and receives the browser side's "UserId" and
// "CallbackFunc" messages.
class QCefViewRenderApp : public CefApp, public CefRenderProcessHandler
{
public:
    QCefViewRenderApp();
    ~QCefViewRenderApp() override;

    // CefApp
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override;

    // CefRenderProcessHandler
    // extra_info[0]: the device properties of the main program's lookup (a dictionary keyed as
    // PDeviceProperties::adopt takes them); without it the renderer looks them up itself.
    void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
    void OnWebKitInitialized() override;
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // Extension sources, UTF-8.
    std::string buildDeviceCode();
    std::string buildWarehouseHookCode();
    std::string buildToskDeviceApi();
    std::string buildWmsCode();

    // The handler behind the extensions; null before OnWebKitInitialized.
    CefRefPtr<QCefV8Handler> v8Handler() const { return m_v8Handler; }

private:
    CefRefPtr<QCefV8Handler> m_v8Handler;

    IMPLEMENT_REFCOUNTING(QCefViewRenderApp);
};
