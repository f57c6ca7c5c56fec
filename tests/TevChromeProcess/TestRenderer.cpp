// A renderer program for tests: the program's render application plus one extension that
// declares the page-message functions no production extension declares.

#include "QCefViewRenderApp.h"

#include "include/cef_app.h"

#include <QApplication>

namespace {

class TestRenderApp : public QCefViewRenderApp
{
public:
    void OnWebKitInitialized() override
    {
        QCefViewRenderApp::OnWebKitInitialized();
        CefRegisterExtension(
            "v8/bridgeTest",
            "var bridgeTest = {};(function() {"
            "  bridgeTest.sendMessage = function(name, list) {"
            "    native function sendMessage(); return sendMessage.apply(null, arguments); };"
            "  bridgeTest.setMessageCallback = function(name, callback) {"
            "    native function setMessageCallback(); return setMessageCallback(name, callback); "
            "};"
            "})();",
            v8Handler());
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    CefRefPtr<QCefViewRenderApp> app = new TestRenderApp();
    const int result = CefExecuteProcess(CefMainArgs(argc, argv), app, nullptr);
    return result < 0 ? 0 : result;
}
