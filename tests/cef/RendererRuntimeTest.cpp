// The renderer runtime in-process: frames in, frames out, the test application in between.

#include "TestRendererApp.h"

#include "renderer/RendererRuntime.h"

#include "include/cef_browser.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tevcef;

namespace {

// Runs the runtime inside the test process: post() takes frames in, and the bytes the runtime
// writes are appended to a FrameReader that decodes them. The helpers read right after posting and
// run no event loop in between, so the tests depend on post() having handled a frame by the time
// it returns, unless the runtime is still waiting for its start or is busy with a call.
class RuntimeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = new TestRendererApp;
        runtime = std::make_unique<RendererRuntime>(
            app.get(), [this](const QByteArray &bytes) { reader.append(bytes); });
        runtime->start();
        // The Hello has to be there as soon as start() returns. Taking it out here also leaves the
        // reader empty, so what a test reads later was caused by its own frames. A failed ASSERT
        // in SetUp() keeps the test body from running.
        auto hello = reader.next();
        ASSERT_TRUE(hello);
        ASSERT_EQ(hello->type, wire::FrameType::Hello);
        extensions = hello->extensions;
    }

    // The type parameter lets the same helper announce the end of a browser with BrowserDestroyed.
    // Calls and messages for an id that was not announced first do not reach the test application.
    void browser(int id, bool popup = false, wire::FrameType type = wire::FrameType::BrowserCreated)
    {
        wire::Frame f;
        f.type = type;
        f.browser = { id, popup };
        runtime->post(f);
    }

    wire::Frame callFrame(const QString &name, const QByteArray &args, int browserId = 1,
                          const QString &context = "c1", int extension = 0, bool main = true)
    {
        wire::Frame f;
        f.type = wire::FrameType::Call;
        // Ids start at 1 and grow with every frame built. call() compares the result's id with
        // lastId, so no other call frame may be built between making a frame and reading its
        // result.
        f.call.id = ++lastId;
        f.call.browserId = browserId;
        f.call.extension = extension;
        f.call.contextId = context;
        f.call.mainFrame = main;
        f.call.frameUrl = main ? "http://127.0.0.1/main" : "http://127.0.0.1/sub";
        f.call.name = name;
        f.call.args = args;
        return f;
    }

    // Runs a call and returns its encoded result.
    QByteArray call(const QString &name, const QByteArray &args = "[]", int browserId = 1,
                    const QString &context = "c1", int extension = 0, bool main = true)
    {
        runtime->post(callFrame(name, args, browserId, context, extension, main));
        // Takes frames up to the first call result. What the runtime wrote before it, such as
        // messages sent by the called function, is kept in others; what it writes afterwards stays
        // in the reader for the test to fetch.
        while (auto frame = reader.next()) {
            if (frame->type != wire::FrameType::CallResult) {
                others.push_back(*frame);
                continue;
            }
            return frame->result.id == lastId ? frame->result.result : "wrong result";
        }
        // The reader ran out of complete frames. There is no waiting here, so a result that post()
        // did not produce at once ends up as this text and fails the comparison in the test.
        return "no result";
    }

    void message(int browserId, const QString &name, const QString &first)
    {
        wire::Frame f;
        f.type = wire::FrameType::MessageToRenderer;
        f.message.browserId = browserId;
        f.message.name = name;
        f.message.arguments = new ListValueImpl;
        f.message.arguments->SetString(0, first);
        runtime->post(f);
    }

    CefRefPtr<TestRendererApp> app;
    std::unique_ptr<RendererRuntime> runtime;
    wire::FrameReader reader;
    QVector<wire::Extension> extensions;
    // Filled by call() and not cleared between calls, so a test that makes several calls finds the
    // frames of all of them here.
    std::vector<wire::Frame> others; // frames other than call results, in order
    quint64 lastId = 0;
};

} // namespace

TEST_F(RuntimeFixture, RegisteredExtensionsGoToTheBrowserInOrder)
{
    EXPECT_TRUE(app->registered);
    ASSERT_EQ(extensions.size(), 2);
    EXPECT_EQ(extensions[0].name, "v8/test");
    EXPECT_EQ(extensions[0].code, TestExtensionCode);
    EXPECT_EQ(extensions[1].name, "v8/second");
    // Registration is closed once the renderer has started.
    EXPECT_FALSE(CefRegisterExtension("v8/late", "var late;", nullptr));
}

TEST(RendererRuntime, RegistrationRefusesEmptyAndRepeatedNames)
{
    // One object is both the application and its render process handler, so the registration
    // results can be read from it after start().
    struct App : CefApp, CefRenderProcessHandler
    {
        CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
        void OnWebKitInitialized() override
        {
            // A braced list is evaluated from left to right, so the results stand in the order of
            // the registrations: empty name, new name, repeated name.
            results = { CefRegisterExtension("", "var a;", nullptr),
                        CefRegisterExtension("v8/a", "var a;", nullptr),
                        CefRegisterExtension("v8/a", "var b;", nullptr) };
        }
        std::vector<bool> results;
        IMPLEMENT_REFCOUNTING(App);
    };
    CefRefPtr<App> app = new App;
    wire::FrameReader reader;
    RendererRuntime runtime(app.get(), [&](const QByteArray &b) { reader.append(b); });
    runtime.start();
    EXPECT_EQ(app->results, (std::vector<bool>{ false, true, false }));
    auto hello = reader.next();
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->extensions.size(), 1);
    // The repeated name was refused and did not replace the first registration: the code is still
    // "var a;", not "var b;".
    EXPECT_EQ(hello->extensions[0].code, "var a;");
}

TEST(RendererRuntime, FramesBeforeTheStartInformationWaitForIt)
{
    CefRefPtr<TestRendererApp> app = new TestRendererApp;
    wire::FrameReader reader;
    // start() is not called in this test. The StartInfo frame posted further down starts the
    // runtime, and until then posted frames are held back.
    RendererRuntime runtime(app.get(), [&](const QByteArray &b) { reader.append(b); });
    wire::Frame created;
    created.type = wire::FrameType::BrowserCreated;
    created.browser = { 3, false };
    runtime.post(created);
    wire::Frame ping;
    ping.type = wire::FrameType::MessageToRenderer;
    ping.message = { 3, "ping", new ListValueImpl };
    runtime.post(ping);
    EXPECT_FALSE(reader.next()) << "nothing runs before the start";
    EXPECT_FALSE(app->registered);

    wire::Frame start;
    start.type = wire::FrameType::StartInfo;
    start.message.arguments = new ListValueImpl;
    start.message.arguments->SetString(0, "a");
    start.message.arguments->SetString(1, "b");
    runtime.post(start);
    runtime.post(start); // a second one changes nothing
    // The Hello comes out ahead of the pong although the ping was posted before the start
    // information.
    auto hello = reader.next();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->type, wire::FrameType::Hello);
    EXPECT_EQ(hello->extensions.size(), 2);
    // The waiting frames ran after the start, in order: the browser existed for the message.
    auto pong = reader.next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->message.name, "pong");
    // A second start would have written another Hello, which would show up here.
    EXPECT_FALSE(reader.next());
    EXPECT_EQ(app->log, (QStringList{ "start:a,b:read-only:unset", "message:ping:browser:" }));
}

TEST_F(RuntimeFixture, CallsAnswerWithValuesExceptionsOrUndefined)
{
    browser(1);
    // args is a JSON array with one element per argument. In the result, "v" holds a returned
    // value and "e" an exception's text, while {} stands for undefined: echo of [42] gives
    // {"v":42}, and echo of [] has nothing to return and gives {}.
    struct Case
    {
        const char *name;
        QByteArray args;
        QByteArray result;
    };
    const Case cases[] = {
        { "echo", R"(["text"])", R"({"v":"text"})" },
        { "echo", R"([42])", R"({"v":42})" },
        { "echo", R"([1.5])", R"({"v":1.5})" },
        { "echo", R"([true])", R"({"v":true})" },
        { "echo", R"([[1,"a",[false,null]]])", R"({"v":[1,"a",[false,null]]})" },
        { "echo", R"([])", R"({})" },
        // Objects and functions cannot go back to the page.
        { "echo", R"([{"t":"o"}])", R"({"v":null})" },
        { "describe", R"([{"t":"f","n":"cb"},{"t":"o"},{"t":"u"},null,7,7.5])",
          R"({"v":["function:cb:not-run","object","undefined","null","int:7","double:7.5"]})" },
        { "fail", R"(["went wrong"])", R"({"e":"went wrong"})" },
        { "fail", R"([])", R"({})" }, // handled without exception text or value
        { "unhandled", R"([])", R"({})" },
        { "noSuchFunction", R"([])", R"({})" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(call(c.name, c.args), c.result) << c.name << " " << c.args.constData();
}

TEST_F(RuntimeFixture, CallsNeedAKnownBrowserAndExtension)
{
    // Browser 9 has not been announced yet. The call is still answered, with undefined, so the
    // caller is not left waiting; a missing answer would read "no result".
    EXPECT_EQ(call("echo", R"(["x"])", 9), "{}");
    browser(9);
    EXPECT_EQ(call("echo", R"(["x"])", 9), R"({"v":"x"})");
    // Each call goes to the handler of the extension that declared it.
    EXPECT_EQ(call("echo", R"(["x"])", 9, "c1", 1), R"({"v":"second:echo"})");
    // Two extensions are registered, so the valid indexes are 0 and 1. An index past the end and a
    // negative one both give undefined.
    EXPECT_EQ(call("echo", R"(["x"])", 9, "c1", 7), "{}");
    EXPECT_EQ(call("echo", R"(["x"])", 9, "c1", -1), "{}");
}

TEST_F(RuntimeFixture, TheCallersContextIsCurrentDuringTheCall)
{
    browser(4, true);
    // The third value follows the call's main frame flag and the fourth its URL, so the same
    // browser reports true and /main here, but false and /sub for frame-doc.
    EXPECT_EQ(call("context", "[]", 4, "main-doc"),
              R"({"v":[4,true,true,"http://127.0.0.1/main",true]})");
    EXPECT_EQ(call("context", "[]", 4, "frame-doc", 0, false),
              R"({"v":[4,true,false,"http://127.0.0.1/sub",true]})");
    EXPECT_FALSE(CefV8Context::GetCurrentContext());
    // One context per document, created before its first call.
    call("context", "[]", 4, "main-doc");
    // Three calls came from two documents. The second call from main-doc reused its context, so
    // the count stays at 2.
    EXPECT_EQ(app->log.filter("context-created").size(), 2);
    EXPECT_TRUE(app->log.contains("context-created:4:1"));
    EXPECT_TRUE(app->log.contains("context-created:4:0"));
}

TEST_F(RuntimeFixture, ContextsEndWithTheirPageOrBrowser)
{
    browser(1);
    call("echo", "[]", 1, "doc-a");
    call("echo", "[]", 1, "doc-b", 0, false);

    wire::Frame released;
    released.type = wire::FrameType::ContextsReleased;
    // The frame names a browser and no document, so the contexts of both doc-a and doc-b end.
    released.browser.browserId = 1;
    runtime->post(released);
    EXPECT_EQ(app->log.filter("context-released:1").size(), 2);
    // A new document of the same page gets a new context.
    call("echo", "[]", 1, "doc-c");
    EXPECT_EQ(app->log.filter("context-created:1").size(), 3);

    browser(1, false, wire::FrameType::BrowserDestroyed);
    // The count covers the whole test: two from the page's release and one more for doc-c, which
    // ended with the browser.
    EXPECT_EQ(app->log.filter("context-released:1").size(), 3);
    EXPECT_EQ(call("echo", R"(["x"])"), "{}");
}

TEST_F(RuntimeFixture, ANewMainDocumentReleasesThePreviousOne)
{
    browser(1);
    call("echo", "[]", 1, "main-1");
    // Taken before the next call, as lastContext moves on with later contexts. The reference keeps
    // the object alive, so its validity can still be asked for after the release.
    CefRefPtr<CefV8Context> first = app->lastContext;
    call("echo", "[]", 1, "sub-1", 0, false);
    call("echo", "[]", 1, "main-2");
    EXPECT_FALSE(first->IsValid());
    // The main frame's call with a new context id released main-1 alone; a count of 1 means that
    // the context of sub-1 was not released along with it.
    EXPECT_EQ(app->log.filter("context-released").size(), 1);
    EXPECT_TRUE(app->log.contains("context-released:1:1"));
    // Calls from the old document still work; it gets a context anew.
    EXPECT_EQ(call("echo", R"(["late"])", 1, "sub-1", 0, false), R"({"v":"late"})");
}

TEST_F(RuntimeFixture, EnterAndExitMakeAContextCurrent)
{
    browser(1);
    browser(2);
    call("echo", "[]", 1, "a");
    CefRefPtr<CefV8Context> first = app->lastContext;
    call("echo", "[]", 2, "b");
    CefRefPtr<CefV8Context> second = app->lastContext;
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->IsSame(second));
    EXPECT_EQ(first->GetBrowser()->GetIdentifier(), 1);

    EXPECT_FALSE(CefV8Context::InContext());
    EXPECT_TRUE(first->Enter());
    EXPECT_TRUE(second->Enter());
    EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(second));
    // Entered contexts form a stack, here first below second. A refused Exit() leaves the stack as
    // it was, which is why second can still be exited next and first is current after that.
    EXPECT_FALSE(first->Exit()); // not the one entered last
    EXPECT_TRUE(second->Exit());
    EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(first));
    EXPECT_TRUE(first->Exit());
    EXPECT_FALSE(CefV8Context::GetCurrentContext());

    browser(2, false, wire::FrameType::BrowserDestroyed);
    EXPECT_FALSE(second->IsValid());
    // A held reference outlives the browser but can no longer be entered. Its GetBrowser() still
    // returns an object, whose sends report false.
    EXPECT_FALSE(second->Enter());
    EXPECT_FALSE(
        second->GetBrowser()->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("late")));
    EXPECT_TRUE(first->IsValid());
    // Browser 1 was not destroyed, so it is stop() that makes its context invalid.
    runtime->stop();
    EXPECT_FALSE(first->IsValid());
}

TEST_F(RuntimeFixture, MessagesArriveReadOnlyAndWaitForARunningCall)
{
    browser(1);
    // A message that arrives while a call spins an event loop runs after the call.
    QTimer::singleShot(20, [this] { message(1, "during", "x"); });
    // The call runs an event loop for 100 ms and the timer fires after about 20 ms, so the message
    // is posted from inside the running call. It has to be logged after end:sleep, yet ahead of
    // the ping posted later.
    call("sleep", "[100]");
    message(1, "ping", "payload");
    const QStringList expected
        = { "call:sleep", "end:sleep", "message:during:browser:x", "message:ping:browser:payload" };
    // The pattern leaves out the start and context entries, so that the order of calls and
    // messages is compared alone.
    EXPECT_EQ(app->log.filter(QRegularExpression("^(call|end|message):")), expected);

    // The ping was answered with a pong carrying the arguments as a nested list.
    auto pong = reader.next();
    ASSERT_TRUE(pong);
    ASSERT_EQ(pong->type, wire::FrameType::MessageToBrowser);
    EXPECT_EQ(pong->message.name, "pong");
    EXPECT_EQ(pong->message.browserId, 1);
    EXPECT_EQ(pong->message.arguments->GetList(0)->GetString(0).toQString(), "payload");

    // Messages for browsers the renderer does not serve are dropped.
    message(77, "lost", "");
    EXPECT_FALSE(app->log.filter("lost").size());
}

TEST_F(RuntimeFixture, PagesSendMessagesToTheBrowser)
{
    browser(3);
    EXPECT_EQ(call("send", R"(["sendMessage",["module","toDo","params"]])", 3), R"({"v":true})");
    // Written during the call, so before its result.
    ASSERT_EQ(others.size(), 1u);
    // Refers into others, so no further call() may be made while m is in use: adding a frame could
    // move the elements.
    const wire::Message &m = others[0].message;
    EXPECT_EQ(others[0].type, wire::FrameType::MessageToBrowser);
    EXPECT_EQ(m.browserId, 3);
    EXPECT_EQ(m.name, "sendMessage");
    // The inner list of the call became the message's own argument list, so its three strings are
    // at indexes 0 to 2 and not in a nested list.
    ASSERT_EQ(m.arguments->GetSize(), 3u);
    EXPECT_EQ(m.arguments->GetString(2).toQString(), "params");
}
