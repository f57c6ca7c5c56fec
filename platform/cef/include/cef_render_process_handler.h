#pragma once

// Callbacks of the renderer process, on its main thread. The application hands this handler to
// the engine through CefApp::GetRenderProcessHandler.

#include "include/cef_base.h"
#include "include/cef_process_id.h"
#include "include/cef_process_message.h"
#include "include/cef_v8.h"

class CefBrowser;
class CefFrame;
class CefListValue;

class CefRenderProcessHandler : public virtual CefBaseRefCounted
{
public:
    // Once, when the renderer has its start information and before OnWebKitInitialized:
    // extra_info (read-only) is what the browser process filled in
    // CefBrowserProcessHandler::OnRenderProcessThreadCreated.
    virtual void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) { }
    // Once, when the renderer starts and before any page runs: the time to register extensions.
    virtual void OnWebKitInitialized() { }
    // A frame document's JavaScript context: created before the document's first native call,
    // released when another document replaces it in the main frame, when the main frame starts a
    // new page, or when the browser goes away.
    virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context)
    {
    }
    virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context)
    {
    }
    // A message from the browser process; true when it was handled.
    virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                          CefProcessId source_process,
                                          CefRefPtr<CefProcessMessage> message)
    {
        return false;
    }
};
