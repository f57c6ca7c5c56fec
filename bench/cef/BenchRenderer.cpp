// Renderer program of the bridge benchmark: one extension with a native function that does
// nothing but tell the length of its string argument (tevBench.noop(text)).

#include "include/cef_app.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_v8.h"

#include <QCoreApplication>

namespace {

class NoopHandler : public CefV8Handler
{
public:
    bool Execute(const CefString &, CefRefPtr<CefV8Value>, const CefV8ValueList &arguments,
                 CefRefPtr<CefV8Value> &retval, CefString &) override
    {
        // The length is counted in UTF-16 units, as JavaScript counts it, so the page can compare
        // it with its own string's length. Without a string argument retval is left alone.
        if (!arguments.empty() && arguments[0]->IsString())
            retval = CefV8Value::CreateInt(int(arguments[0]->GetStringValue().toQString().size()));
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
        // Registered while WebKit initialises, before page scripts run, so tevBench is there when
        // a page needs it. The native function noop inside the script is what reaches NoopHandler.
        CefRegisterExtension("v8/bench",
                             "var tevBench = {}; tevBench.noop = function(a) { native function "
                             "noop(); return noop(a); };",
                             new NoopHandler);
    }
    IMPLEMENT_REFCOUNTING(BenchApp);
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CefRefPtr<BenchApp> benchApp = new BenchApp;
    // CEF returns a negative code when the command line names no subprocess type; the program then
    // ends with 0.
    const int code = CefExecuteProcess(CefMainArgs(argc, argv), benchApp, nullptr);
    return code < 0 ? 0 : code;
}
