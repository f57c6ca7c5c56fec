// Renderer program of the bridge benchmark: one extension with a native function that does
// nothing (tevBench.noop()).

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

#include <QCoreApplication>

namespace {

class NoopHandler : public CefV8Handler
{
public:
    bool Execute(const CefString &, CefRefPtr<CefV8Value>, const CefV8ValueList &,
                 CefRefPtr<CefV8Value> &, CefString &) override
    {
        return true;
    }
    IMPLEMENT_REFCOUNTING(NoopHandler);
};

class BenchApp : public CefApp, public CefRenderProcessHandler
{
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
    void OnWebKitInitialized() override
    {
        CefRegisterExtension("v8/bench",
                             "var tevBench = {}; tevBench.noop = function() { native function "
                             "noop(); return noop(); };",
                             new NoopHandler);
    }
    IMPLEMENT_REFCOUNTING(BenchApp);
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CefRefPtr<BenchApp> benchApp = new BenchApp;
    const int code = CefExecuteProcess(CefMainArgs(argc, argv), benchApp, nullptr);
    return code < 0 ? 0 : code;
}
