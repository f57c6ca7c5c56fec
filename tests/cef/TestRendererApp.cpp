/*
 * Gives scripts in a renderer process native functions that report what passes between JavaScript,
 * the renderer and the browser. A call such as tevTest.echo(1) runs a wrapper from the extension
 * code, whose native function reaches TestHandler::Execute, and run then picks a branch by name.
 * The handler and the application's callbacks append to one shared list, log, so a script can read
 * back the order of calls, contexts and messages. Both extensions are registered in
 * OnWebKitInitialized, so the functions exist only once that has succeeded.
 */
#include "TestRendererApp.h"

#include "include/cef_browser.h"
#include "include/cef_v8.h"
#include "include/cef_values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// The name declared as native is the one the handler receives. echo and describe forward
// "arguments", so the handler sees the caller's exact count. fail, sleep, send and exit pass a
// fixed list: sleep(10) arrives as four values, the last three undefined.
const char TestExtensionCode[] = R"JS(var tevTest;if (!tevTest)  tevTest = {};(function() {
  tevTest.echo = function() { native function echo(); return echo.apply(this, arguments); };
  tevTest.describe = function() { native function describe(); return describe.apply(this, arguments); };
  tevTest.fail = function(text) { native function fail(); return fail(text); };
  tevTest.unhandled = function() { native function unhandled(); return unhandled(); };
  tevTest.sleep = function(ms, value, announce, ownLoop) { native function sleep(); return sleep(ms, value, announce, ownLoop); };
  tevTest.context = function() { native function context(); return context(); };
  tevTest.send = function(name, list) { native function send(); return send(name, list); };
  tevTest.log = function() { native function log(); return log(); };
  tevTest.exit = function(code) { native function exit(); return exit(code); };
})();)JS";

namespace {

// The native name echo is used by the first extension too; the handler registered with each code
// decides which C++ object answers.
const char SecondExtensionCode[] = R"JS(var tevSecond = {};
tevSecond.echo = function(v) { native function echo(); return echo(v); };)JS";

// Arrays recurse, so [1, ["a"]] becomes "array[int:1,array[string:a]]". Describing a function also
// calls it, without arguments, and the suffix tells whether that call gave a value back.
QString kindOf(CefRefPtr<CefV8Value> v)
{
    if (v->IsUndefined())
        return "undefined";
    if (v->IsNull())
        return "null";
    if (v->IsBool())
        return v->GetBoolValue() ? "bool:true" : "bool:false";
    if (v->IsInt())
        return QString("int:%1").arg(v->GetIntValue());
    if (v->IsDouble())
        return QString("double:%1").arg(v->GetDoubleValue());
    if (v->IsString())
        return "string:" + v->GetStringValue().toQString();
    if (v->IsArray()) {
        QStringList parts;
        for (int i = 0; i < v->GetArrayLength(); ++i)
            parts << kindOf(v->GetValue(i));
        return "array[" + parts.join(",") + "]";
    }
    if (v->IsFunction())
        return "function:" + v->GetFunctionName().toQString()
            + (v->ExecuteFunction(nullptr, {}) ? ":ran" : ":not-run");
    // Arrays and functions are objects in JavaScript too, so this test has to stay below theirs.
    if (v->IsObject())
        return "object";
    return "?";
}

class TestHandler : public CefV8Handler
{
public:
    explicit TestHandler(TestRendererApp *app) : m_app(app) { }

    // The two log entries bracket the call: whatever is logged while run spins an event loop lands
    // between "call:sleep" and "end:sleep".
    bool Execute(const CefString &name, CefRefPtr<CefV8Value> object,
                 const CefV8ValueList &arguments, CefRefPtr<CefV8Value> &retval,
                 CefString &exception) override
    {
        const QString fn = name.toQString();
        m_app->log << "call:" + fn;
        const bool handled = run(fn, arguments, retval, exception);
        m_app->log << "end:" + fn;
        return handled;
    }

private:
    // Returns whether the call was handled. A branch that returns false leaves retval alone, and a
    // script error is reported by filling exception and returning true.
    bool run(const QString &fn, const CefV8ValueList &args, CefRefPtr<CefV8Value> &retval,
             CefString &exception)
    {
        if (fn == "echo") {
            retval = args.empty() ? CefV8Value::CreateUndefined() : args[0];
            return true;
        }
        if (fn == "describe") {
            retval = CefV8Value::CreateArray(int(args.size()));
            for (size_t i = 0; i < args.size(); ++i)
                retval->SetValue(int(i), CefV8Value::CreateString(kindOf(args[i])));
            return true;
        }
        if (fn == "fail") {
            exception = args.empty() ? CefString() : args[0]->GetStringValue();
            return true;
        }
        if (fn == "unhandled") {
            // The text is set on purpose although the call returns false, so a test can tell that
            // it does not reach the script.
            exception = "ignored because not handled";
            return false;
        }
        if (fn == "sleep") {
            // A third argument announces the start with a "sleeping" message.
            if (args.size() > 2 && args[2]->GetBoolValue()) {
                // Sent before either loop starts, so the browser side can act while this call is
                // still on the stack.
                CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
                context->GetBrowser()->SendProcessMessage(PID_BROWSER,
                                                          CefProcessMessage::Create("sleeping"));
            }
            const int ms = args.empty() ? 0 : args[0]->GetIntValue();
            if (args.size() > 3 && args[3]->GetBoolValue()) {
                // A loop of its own, as another toolkit's dialog runs one: it handles Qt's
                // events, and the end of Qt's event loops does not end it.
                QElapsedTimer clock;
                clock.start();
                QTimer tick;
                // WaitForMoreEvents blocks until something happens. The tick wakes it about every
                // 20 ms so that the clock is checked again; without it an idle renderer could wait
                // far beyond ms.
                tick.start(20);
                while (clock.elapsed() < ms)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            } else {
                QEventLoop loop;
                // The loop is also the timer's context object, so the timer cannot call quit on a
                // loop that is gone.
                QTimer::singleShot(ms, &loop, &QEventLoop::quit);
                loop.exec();
            }
            if (args.size() > 1)
                retval = args[1];
            return true;
        }
        if (fn == "context") {
            CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
            if (!context)
                return false;
            CefRefPtr<CefBrowser> browser = context->GetBrowser();
            retval = CefV8Value::CreateArray(5);
            retval->SetValue(0, CefV8Value::CreateInt(browser->GetIdentifier()));
            retval->SetValue(1, CefV8Value::CreateBool(context->IsValid()));
            retval->SetValue(2, CefV8Value::CreateBool(context->GetFrame()->IsMain()));
            retval->SetValue(3, CefV8Value::CreateString(context->GetFrame()->GetURL()));
            retval->SetValue(4, CefV8Value::CreateBool(browser->IsPopup()));
            return true;
        }
        if (fn == "send") {
            CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
            // Both arguments are checked before the message is built; a wrong count or kind makes
            // the call unhandled and sends nothing.
            if (!context || args.size() != 2 || !args[0]->IsString() || !args[1]->IsArray())
                return false;
            CefRefPtr<CefProcessMessage> message
                = CefProcessMessage::Create(args[0]->GetStringValue());
            CefRefPtr<CefListValue> list = message->GetArgumentList();
            for (int i = 0; i < args[1]->GetArrayLength(); ++i)
                list->SetString(size_t(i), args[1]->GetValue(i)->GetStringValue());
            // The script gets the result of the send itself, not an answer from the browser.
            retval = CefV8Value::CreateBool(
                context->GetBrowser()->SendProcessMessage(PID_BROWSER, message));
            return true;
        }
        if (fn == "exit") {
            // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered
            // output is written out first. No "end:exit" entry follows.
            std::fflush(nullptr);
            std::_Exit(args.empty() ? 0 : args[0]->GetIntValue());
        }
        if (fn == "log") {
            // The copy already holds the "call:log" entry of this very call, but not its
            // "end:log", which is added after run returns.
            retval = CefV8Value::CreateArray(m_app->log.size());
            for (int i = 0; i < m_app->log.size(); ++i)
                retval->SetValue(i, CefV8Value::CreateString(m_app->log[i]));
            return true;
        }
        return false;
    }

    // A plain pointer that holds no reference: the application has to outlive the handler.
    TestRendererApp *m_app;
    IMPLEMENT_REFCOUNTING(TestHandler);
};

// Ignores its arguments and answers with the native name, so tevSecond.echo(5) gives
// "second:echo", which cannot be mistaken for the first extension's echo.
class SecondHandler : public CefV8Handler
{
public:
    bool Execute(const CefString &name, CefRefPtr<CefV8Value>, const CefV8ValueList &arguments,
                 CefRefPtr<CefV8Value> &retval, CefString &) override
    {
        retval = CefV8Value::CreateString("second:" + name.ToString());
        return true;
    }

private:
    IMPLEMENT_REFCOUNTING(SecondHandler);
};

} // namespace

void TestRendererApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info)
{
    // "start:<its strings>:<read-only>:<whether the variable that brought it is still set>"
    QStringList strings;
    for (size_t i = 0; i < extra_info->GetSize(); ++i)
        strings << extra_info->GetString(i).toQString();
    // For example, the strings a and b in a read-only list, with the variable gone, give
    // "start:a,b:read-only:unset".
    log << QString("start:%1:%2:%3")
               .arg(strings.join(','))
               .arg(extra_info->IsReadOnly() ? "read-only" : "writable")
               .arg(qEnvironmentVariableIsSet("TEV_RENDERER_START_INFO") ? "set" : "unset");
}

void TestRendererApp::OnWebKitInitialized()
{
    // Lets tests see a renderer that is slow to register.
    const int delayMs = qEnvironmentVariableIntValue("TEST_RENDERER_REGISTER_DELAY_MS");
    // The wait comes before the registration and runs an event loop, so Qt events are still
    // handled during the delay. Unset or non-numeric text reads as 0 and skips it.
    if (delayMs > 0) {
        QEventLoop loop;
        QTimer::singleShot(delayMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The second extension is tried only if the first was accepted, so registered is true only
    // when both are.
    registered = CefRegisterExtension("v8/test", TestExtensionCode, new TestHandler(this))
        && CefRegisterExtension("v8/second", SecondExtensionCode, new SecondHandler);
}

void TestRendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       CefRefPtr<CefV8Context> context)
{
    // The flag is written as a number: the main frame of browser 1 gives "context-created:1:1", a
    // subframe "context-created:1:0".
    log << QString("context-created:%1:%2").arg(browser->GetIdentifier()).arg(frame->IsMain());
    lastContext = context;
}

void TestRendererApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefV8Context> context)
{
    log << QString("context-released:%1:%2").arg(browser->GetIdentifier()).arg(frame->IsMain());
}

bool TestRendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                               CefProcessId source_process,
                                               CefRefPtr<CefProcessMessage> message)
{
    const QString name = message->GetName().toQString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // Only the first argument is logged, as text: "ping" with a and b from the browser gives
    // "message:ping:browser:a", and without arguments the entry ends in a colon.
    log << QString("message:%1:%2:%3")
               .arg(name)
               .arg(source_process == PID_BROWSER ? "browser" : "renderer")
               .arg(args->GetSize() > 0 ? args->GetString(0).toQString() : QString());
    if (name == "ping") {
        CefRefPtr<CefProcessMessage> pong = CefProcessMessage::Create("pong");
        // The received list goes in whole as element 0, so the browser finds the arguments one
        // level down.
        pong->GetArgumentList()->SetList(0, args);
        browser->SendProcessMessage(PID_BROWSER, pong);
    }
    // Every message counts as handled, including names that get no answer.
    return true;
}
