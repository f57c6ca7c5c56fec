#pragma once

// The application of the test renderer program: extension "v8/test" (object tevTest) and
// "v8/second" (object tevSecond), and a message log.
//
// tevTest functions: echo(...) returns its first argument; describe(...) returns one text per
// argument naming its kind; fail(text) throws text; unhandled() is not handled; sleep(ms, value,
// announce) spins an event loop for ms, then returns value (announce: a "sleeping" message to the
// browser first); context() returns [browser id, context valid, main frame, frame URL, popup];
// send(name, [strings]) sends a process message to the browser; exit(code) ends the process at
// once with that code; log() returns the event log (its start information, call starts and ends,
// received messages, created and released contexts). A "ping" message is answered with "pong"
// carrying the same arguments.

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

#include <QStringList>

class TestRendererApp : public CefApp, public CefRenderProcessHandler
{
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
    void OnWebKitInitialized() override;
    void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefV8Context> context) override;
    void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    QStringList log;
    CefRefPtr<CefV8Context> lastContext; // the context created last
    bool registered = false;

private:
    IMPLEMENT_REFCOUNTING(TestRendererApp);
};

extern const char TestExtensionCode[];
