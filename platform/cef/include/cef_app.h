#pragma once

// The application object and the engine's lifetime: CefInitialize, CefShutdown and the message
// loop.
//
// Lifetime over QtWebEngine: CefPrepareEngine() (include/tev_engine.h, also reached through
// CefScopedLibraryLoader::Load) runs before the QApplication exists. CefInitialize needs the
// QApplication and runs on its thread, which becomes TID_UI. The first CefInitialize of the
// process fixes the engine's flags, profile paths and remote debugging; QtWebEngine cannot
// restart, so CefShutdown closes every browser (each gets OnBeforeClose) and leaves the engine
// ready for a later CefInitialize with the same settings. A second CefShutdown does nothing.

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"
#include "include/internal/cef_types.h"

class CefApp : public virtual CefBaseRefCounted
{
public:
    // Called by CefInitialize with an empty process type: switches appended here become
    // Chromium switches (only at the first CefInitialize of the process).
    virtual void OnBeforeCommandLineProcessing(const CefString &process_type,
                                               CefRefPtr<CefCommandLine> command_line)
    {
    }
    // Called by CefPrepareEngine when the app was given to it, else by the first CefInitialize
    // while the scheme table is still open.
    virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) { }
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// Starts the engine on the calling (Qt main) thread. False when there is no QApplication, when
// the engine is already running, or when the settings ask for what this engine cannot do
// (multi_threaded_message_loop, windowless_rendering_enabled).
bool CefInitialize(const CefMainArgs &args, const CefSettings &settings,
                   CefRefPtr<CefApp> application, void *windows_sandbox_info);
// Runs a child process of the engine, in a program the engine starts: without a "--type"
// switch it returns a negative value at once; with "--type=renderer" it serves the browser
// process named by its other switches (see bridge/RendererRuntime.h) until the channel ends and
// returns the process's exit code (0). args: what the QApplication left of the arguments.
int CefExecuteProcess(const CefMainArgs &args, CefRefPtr<CefApp> application,
                      void *windows_sandbox_info);
// Closes every browser and releases the application object. Safe to repeat.
void CefShutdown();
// Runs the Qt event loop until CefQuitMessageLoop() (or QCoreApplication::quit()). Called
// outside any other event loop it runs QCoreApplication::exec(), so aboutToQuit is emitted
// when it ends.
void CefRunMessageLoop();
void CefQuitMessageLoop();
// Processes pending events once.
void CefDoMessageLoopWork();
