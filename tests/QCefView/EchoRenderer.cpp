// Renderer program of the host tests: answers every message from the browser side with page
// messages, so the tests see what arrived. For a message N with the arguments [a, b, ...] it
// first sends "SendMessage" (a name the browser side must ignore), then "sendMessage" with
// ["echo:" N ":" argument count, a, b].
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"
#include "include/cef_render_process_handler.h"

#include <QCoreApplication>
#include <QString>

namespace {

class EchoRendererApp : public CefApp, public CefRenderProcessHandler
{
public:
    CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        const size_t size = args->GetSize();
        const auto arg = [&](size_t i) { return i < size ? args->GetString(i) : CefString(); };

        CefRefPtr<CefProcessMessage> ignored = CefProcessMessage::Create("SendMessage");
        for (size_t i = 0; i < 3; ++i)
            ignored->GetArgumentList()->SetString(i, "ignored");
        browser->SendProcessMessage(PID_BROWSER, ignored);

        const QString module
            = QStringLiteral("echo:%1:%2").arg(message->GetName().toQString()).arg(size);
        CefRefPtr<CefProcessMessage> echo = CefProcessMessage::Create("sendMessage");
        echo->GetArgumentList()->SetString(0, module.toStdString());
        echo->GetArgumentList()->SetString(1, arg(0));
        echo->GetArgumentList()->SetString(2, arg(1));
        browser->SendProcessMessage(PID_BROWSER, echo);
        return true;
    }

private:
    IMPLEMENT_REFCOUNTING(EchoRendererApp);
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CefRefPtr<EchoRendererApp> rendererApp = new EchoRendererApp;
    const int code = CefExecuteProcess(CefMainArgs(argc, argv), rendererApp, nullptr);
    return code < 0 ? 0 : code;
}
