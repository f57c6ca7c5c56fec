#pragma once

// Callbacks of the browser process.

#include "include/cef_base.h"
#include "include/cef_command_line.h"

#include <cstdint>

class CefListValue;

class CefPrintHandler : public virtual CefBaseRefCounted
{
};

class CefBrowserProcessHandler : public virtual CefBaseRefCounted
{
public:
    // After the engine has started (called from CefInitialize, on the UI thread).
    virtual void OnContextInitialized() { }
    // Before a child process is started, with its command line.
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) { }
    // A new renderer process gets its start information (UI thread): extra_info travels to its
    // OnRenderThreadCreated. Asked for once per renderer, when it starts, or, for one started
    // while tevcef::holdRendererStart() holds, once the last hold has ended.
    virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) { }
    virtual CefRefPtr<CefPrintHandler> GetPrintHandler() { return nullptr; }
    virtual void OnScheduleMessagePumpWork(int64_t delay_ms) { }
};
