/*
 * Supplies the application object with which the tests start the engine. It adds two switches to
 * the command line before that is processed, and testApp holds it in a static reference, so each
 * start gets the same object.
 */
#include "EngineTestSupport.h"

namespace enginetest {

namespace {
class TestApp : public CefApp
{
public:
    void OnBeforeCommandLineProcessing(const CefString &process_type,
                                       CefRefPtr<CefCommandLine> command_line) override
    {
        command_line->AppendSwitch("disable-spell-checking");
        command_line->AppendSwitchWithValue("lang", "en-US");
    }
    IMPLEMENT_REFCOUNTING(TestApp);
};
} // namespace

CefRefPtr<CefApp> testApp()
{
    static CefRefPtr<CefApp> app = new TestApp;
    return app;
}

} // namespace enginetest
