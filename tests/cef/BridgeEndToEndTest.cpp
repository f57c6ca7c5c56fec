// Real pages in the engine calling the test renderer program's extensions, messages both ways and
// the end of a renderer. Pages report what they saw with a POST to the test server's /report.

#include "DialogWatcher.h"
#include "EventWait.h"
#include "TestHttpServer.h"

#include "browser/BrowserBridge.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_process_message.h"
#include "include/tev_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Plain copies of one message, taken while the handler runs, so a test can look at them long after
// the callback has returned.
struct Received
{
    int browserId;
    CefProcessId source;
    QString name;
    QStringList strings; // the string entries of the argument list
};

// Records the engine's callbacks in lists that only grow. A test does something asynchronous,
// waits until a list has the size or content it expects, and then reads the entries by index.
class TestClient : public CefClient,
                   public CefDisplayHandler,
                   public CefLifeSpanHandler,
                   public CefRequestHandler
{
public:
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }

    // Browsers are announced here some time after they are asked for. Developer tools opened with
    // this client are added to the same list as well.
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browsers.push_back(browser); }
    bool OnConsoleMessage(CefRefPtr<CefBrowser>, cef_log_severity_t, const CefString &message,
                          const CefString &, int) override
    {
        console << message.toQString();
        // False leaves the engine's usual handling of console messages in place.
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        closed.push_back(browser->GetIdentifier());
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override
    {
        Received r{ browser->GetIdentifier(), source_process, message->GetName().toQString(), {} };
        CefRefPtr<CefListValue> args = message->GetArgumentList();
        for (size_t i = 0; i < args->GetSize(); ++i) {
            // A nested list is shown by its first string behind a "list:" prefix, so a list
            // holding "from a thread" becomes "list:from a thread". One level is enough for the
            // messages of these tests.
            if (args->GetType(i) == VTYPE_LIST)
                r.strings << "list:" + args->GetList(i)->GetString(0).toQString();
            else
                r.strings << args->GetString(i).toQString();
        }
        received.push_back(r);
        // True tells the engine that the message has been dealt with.
        return true;
    }
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override
    {
        terminations.push_back(status);
        // As the program's client does: load the page again.
        if (reloadOnTermination)
            browser->GetMainFrame()->LoadURL(browser->GetMainFrame()->GetURL());
    }

    // Closes every announced browser and runs the event loop until the closings have been
    // reported. Entries of browsers and closed are never removed, so the two totals can be
    // compared even when a browser was closed earlier.
    void closeAll()
    {
        const size_t expected = browsers.size();
        for (auto &b : browsers)
            b->GetHost()->CloseBrowser(true);
        tevtest::waitUntil([&] { return closed.size() >= expected; });
    }

    // Never shortened or reordered, which lets open() find a new browser at the index it noted
    // beforehand.
    std::vector<CefRefPtr<CefBrowser>> browsers;
    std::vector<int> closed;
    std::vector<Received> received;
    std::vector<TerminationStatus> terminations;
    QStringList console; // the pages' console messages
    // Switched off by the test whose page must outlive its renderer: a reload would throw away the
    // script that is about to report.
    bool reloadOnTermination = true;

private:
    IMPLEMENT_REFCOUNTING(TestClient);
};

// The third argument of open() makes the request synchronous, so a report has reached the server
// before the page's next statement runs, and reports arrive in script order. The name goes into
// the query unescaped and so has to be a plain word.
const char ReportScript[] = R"JS(
function report(name, value) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report?name=' + name, false);
  x.send(JSON.stringify(value));
}
)JS";

// The reporting function sits in the head, so it exists before any script of the body runs.
QByteArray page(const QByteArray &body)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><script>" + QByteArray(ReportScript)
        + "</script></head><body>" + body + "</body></html>";
}

QByteArray scriptPage(const QByteArray &script)
{
    return page("<script>" + script + "</script>");
}

// Gives each test a server and a client of its own. The engine and the BrowserBridge instance are
// shared by the whole program, so a test that changes their settings has to put them back.
class BridgeEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Answers paths without a reply of their own, above all the pages' posts to /report, whose
        // content report() later reads from the list of requests.
        server.setHandler(
            [](const tevtest::TestHttpRequest &) { return TestHttpReply::text(200, "ok"); });
        client = new TestClient;
    }
    void TearDown() override
    {
        // The browsers are closed while the server still exists: it is a member and is destroyed
        // only after this method.
        client->closeAll();
        client = nullptr;
    }

    void serve(const QByteArray &path, const QByteArray &html, bool strictPolicy = false)
    {
        TestHttpReply reply = TestHttpReply::html(html);
        // The policy allows scripts and connections to the page's own origin only, so a native
        // call has to work without the page's policy naming the bridge's scheme.
        if (strictPolicy)
            reply.headers.append(qMakePair(QByteArray("Content-Security-Policy"),
                                           QByteArray("default-src 'self'; script-src 'self' "
                                                      "'unsafe-inline'")));
        server.setReply(path, reply);
    }

    // path on the test server, or a whole address.
    CefRefPtr<CefBrowser> open(const QString &path)
    {
        // The size before creation is also the index the new browser will get, because
        // OnAfterCreated appends. With two browsers known, the next one is entry 2.
        const size_t before = client->browsers.size();
        CefWindowInfo window;
        window.width = 400;
        window.height = 300;
        CefBrowserSettings settings;
        const QString url = path.startsWith("http") ? path : server.url(path);
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(window, client.get(), url, settings, nullptr));
        // Null after a timeout, so callers check the result before they use it.
        if (!tevtest::waitUntil([&] { return client->browsers.size() > before; }))
            return nullptr;
        return client->browsers[before];
    }

    // The JSON a page posted to /report?name=<name> (the n-th such report, from 0).
    QJsonValue report(const QString &name, int n = 0, int timeoutMs = 15000)
    {
        // Stays undefined when the wait runs out, which a test can tell from a posted null.
        QJsonValue found;
        // Every round goes through all requests again from the start, so a report that came in
        // before this call is found too.
        tevtest::waitUntil(
            [&] {
                int seen = 0;
                for (const auto &r : server.requests()) {
                    if (r.path != "/report"
                        || QUrlQuery(QString::fromUtf8(r.query)).queryItemValue("name") != name)
                        continue;
                    // Counts matching reports only. For n = 1 the first match compares 0 with 1
                    // and is passed over, and the second compares 1 with 1 and is taken.
                    if (seen++ == n) {
                        // QJsonDocument expects an array or object at the top level, so a bare
                        // value such as 42 is parsed as [42] and taken out again. An empty body
                        // gives an empty array and thus an undefined value.
                        found = QJsonDocument::fromJson("[" + r.body + "]").array().at(0);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    TestHttpServer server;
    CefRefPtr<TestClient> client;
};

// For the scope: every main browser starts a renderer of its own.
struct SpareRendererOff
{
    // A renderer started ahead has the environment of its own start. Without this, a browser could
    // take one that never saw the delay a test sets just before opening the page.
    SpareRendererOff() { tevcef::bridge::BrowserBridge::instance()->keepSpareRenderer(false); }
    // Being a destructor, this also runs when a failed ASSERT returns from the test early, so
    // later tests get the spare renderer back.
    ~SpareRendererOff() { tevcef::bridge::BrowserBridge::instance()->keepSpareRenderer(true); }
};

// Parses an expected value in the same way as report() does a posted one, so both sides of a
// comparison come from the same parser.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

// One script makes all the calls and sends a single report at the end. An exception outside the
// try block stops it before the report, and the whole test then ends at the check for an empty
// object.
TEST_F(BridgeEndToEnd, PagesCallNativeFunctionsSynchronously)
{
    // Served with the strict policy (the last argument), so every call here also proves itself
    // under a Content-Security-Policy. The escapes stand in a raw string and are therefore decoded
    // by the page, not by C++.
    serve("/calls.html", scriptPage(R"JS(
var r = {};
r.ready = typeof tevTest === 'object' && typeof tevSecond === 'object';
r.string = tevTest.echo('h\u00e9llo "q" \u2028 \\ \u4e2d end');
r.int = tevTest.echo(42);
r.double = tevTest.echo(-1.25);
r.bool = tevTest.echo(false);
r.array = tevTest.echo([1, 'two', [true, null], 3.5]);
r.nullValue = tevTest.echo(null);
r.undefinedValue = tevTest.echo() === undefined;
r.describe = tevTest.describe('s', 7, 7.5, true, null, undefined, [1, [2]], function cb() {}, {a: 1});
r.second = tevSecond.echo(1);
try { tevTest.fail('it broke'); r.fail = 'no exception'; }
catch (e) { r.fail = [e instanceof Error, e.message]; }
r.unhandled = tevTest.unhandled() === undefined;
r.context = tevTest.context();
report('calls', r);
)JS"),
          true);
    CefRefPtr<CefBrowser> browser = open("/calls.html");
    ASSERT_TRUE(browser);
    const QJsonObject r = report("calls").toObject();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_TRUE(r["ready"].toBool());
    EXPECT_EQ(r["string"].toString(),
              QString::fromUtf8("h\xC3\xA9llo \"q\" \xE2\x80\xA8 \\ "
                                "\xE4\xB8\xAD end"));
    EXPECT_EQ(r["int"], json("42"));
    EXPECT_EQ(r["double"], json("-1.25"));
    EXPECT_EQ(r["bool"], json("false"));
    EXPECT_EQ(r["array"], json(R"([1,"two",[true,null],3.5])"));
    // A missing member would read as undefined, which is not equal to null, so this also shows
    // that the page got a result.
    EXPECT_EQ(r["nullValue"], json("null"));
    // JSON.stringify drops members that are undefined, so the page makes this comparison itself
    // and sends a boolean.
    EXPECT_TRUE(r["undefinedValue"].toBool());
    EXPECT_EQ(r["describe"],
              json(R"(["string:s","int:7","double:7.5","bool:true","null",)"
                   R"("undefined","array[int:1,array[int:2]]",)"
                   R"("function:cb:not-run","object"])"));
    EXPECT_EQ(r["second"].toString(), "second:echo");
    EXPECT_EQ(r["fail"], json(R"([true,"it broke"])"));
    EXPECT_TRUE(r["unhandled"].toBool());
    // The array begins with the browser's identifier. Its third entry is true here and false for
    // an inner frame, the fourth is the frame's address, and the last is true only for a pop-up,
    // as the next test shows.
    EXPECT_EQ(
        r["context"],
        QJsonArray({ browser->GetIdentifier(), true, true, server.url("/calls.html"), false }));
}

TEST_F(BridgeEndToEnd, FramesAndPopupsCallTheirBrowsersRenderer)
{
    // The inner frame comes from another origin.
    const QString innerUrl = QString("http://localhost:%1/inner.html").arg(server.port());
    serve("/outer.html", page("<iframe src=\"" + innerUrl.toUtf8() + "\"></iframe>"));
    serve("/inner.html", scriptPage("report('inner', tevTest.context());"));
    serve("/opener.html",
          scriptPage("report('opener', tevTest.context()); "
                     "window.open('/popup.html');"));
    serve("/popup.html",
          scriptPage("report('popup', tevTest.context()); "
                     "report('popup-log', tevTest.log());"));

    CefRefPtr<CefBrowser> outer = open("/outer.html");
    ASSERT_TRUE(outer);
    // A frame of another origin still belongs to the outer page's browser: the identifier is the
    // outer one, while the entry for the main frame is false.
    EXPECT_EQ(report("inner"),
              QJsonArray({ outer->GetIdentifier(), true, false, innerUrl, false }));

    CefRefPtr<CefBrowser> opener = open("/opener.html");
    ASSERT_TRUE(opener);
    const QJsonArray popup = report("popup").toArray();
    // Fatal because the entries are read by index next, and an absent report would give an empty
    // array.
    ASSERT_EQ(popup.size(), 5);
    const int popupId = popup[0].toInt();
    // The pop-up is a browser with an identifier of its own, although it shares its opener's
    // renderer process, as the process numbers below confirm.
    EXPECT_NE(popupId, opener->GetIdentifier());
    EXPECT_EQ(popup[4], QJsonValue(true));
    // The pop-up's renderer is its opener's: it has seen the opener's call.
    const QJsonArray log = report("popup-log").toArray();
    // The log belongs to the renderer process and not to one browser, so an entry with the
    // opener's identifier can turn up in the pop-up's log only if both use the same process.
    EXPECT_TRUE(log.contains(QString("context-created:%1:1").arg(opener->GetIdentifier())));
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    // Checked first, since two browsers without any renderer would both give 0 and pass the
    // comparison that follows.
    EXPECT_NE(bridge->rendererProcessId(opener->GetIdentifier()), 0);
    EXPECT_EQ(bridge->rendererProcessId(popupId),
              bridge->rendererProcessId(opener->GetIdentifier()));
    // Another main browser has a renderer of its own.
    EXPECT_NE(bridge->rendererProcessId(outer->GetIdentifier()),
              bridge->rendererProcessId(opener->GetIdentifier()));
}

TEST_F(BridgeEndToEnd, ALongCallBlocksOnlyThePage)
{
    serve("/sleep.html",
          scriptPage("var t0 = Date.now(); var v = tevTest.sleep(2000, 'done'); "
                     "report('sleep', [v, Date.now() - t0]);"));
    int ticks = 0;
    QTimer timer;
    // Fires only while this thread runs its event loop, which it does inside open() and report().
    // A native call that blocked the thread would leave the count near zero.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    ASSERT_TRUE(open("/sleep.html"));
    const QJsonArray r = report("sleep").toArray();
    // Stopped as soon as the report is in, so that the ticks stand for the time of the call and
    // little else.
    timer.stop();
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].toString(), "done");
    // The bounds leave room for coarse clocks and a busy machine: 1900 of the 2000 ms here, and
    // below 30 ticks of the roughly 40 that a 50 ms timer gives in 2000 ms.
    EXPECT_GE(r[1].toInt(), 1900);
    // The UI thread kept running its timer through the call.
    EXPECT_GE(ticks, 30);
}

TEST_F(BridgeEndToEnd, MessagesTravelBothWaysInOrder)
{
    // The sleep with true as its third argument announces itself with the message "sleeping",
    // which is the test's cue to send while the call still runs. The log is fetched after the
    // sleep, so it can show what was delivered behind it.
    serve("/messages.html", scriptPage(R"JS(
tevTest.send('sendMessage', ['module', 'toDo', 'params']);
tevTest.sleep(1000, null, true);
report('log', tevTest.log());
)JS"));
    CefRefPtr<CefBrowser> browser = open("/messages.html");
    ASSERT_TRUE(browser);
    ASSERT_TRUE(tevtest::waitUntil([&] { return !client->received.empty(); }));
    const Received first = client->received[0];
    EXPECT_EQ(first.browserId, browser->GetIdentifier());
    EXPECT_EQ(first.source, PID_RENDERER);
    EXPECT_EQ(first.name, "sendMessage");
    EXPECT_EQ(first.strings, QStringList({ "module", "toDo", "params" }));

    // Sent while the page's sleep call runs: delivered after it, in order, from any thread.
    ASSERT_TRUE(tevtest::waitUntil([&] { return client->received.size() >= 2; }));
    EXPECT_EQ(client->received[1].name, "sleeping");
    // The name is used as the message's text as well, so one log line shows both: message, name,
    // sender and text.
    for (const char *name : { "during-1", "during-2" }) {
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create(name);
        m->GetArgumentList()->SetString(0, name);
        EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, m));
    }
    // The lambda holds its own reference to the browser. The thread is joined at once, so the
    // message has been handed over before the test goes on; only the sending thread differs from
    // the loop above.
    std::thread([browser] {
        CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
        ping->GetArgumentList()->SetString(0, "from a thread");
        browser->SendProcessMessage(PID_RENDERER, ping);
    }).join();

    const QJsonArray log = report("log").toArray();
    QStringList lines;
    for (const QJsonValue &v : log)
        lines << v.toString();
    // indexOf gives -1 for a missing line. With end known to be at least 0, the checks that d1 is
    // greater than end and d2 greater than d1 also prove that both lines exist.
    const int end = lines.indexOf("end:sleep");
    const int d1 = lines.indexOf("message:during-1:browser:during-1");
    const int d2 = lines.indexOf("message:during-2:browser:during-2");
    ASSERT_GE(end, 0) << lines.join(' ').toStdString();
    EXPECT_GT(d1, end) << lines.join(' ').toStdString();
    EXPECT_GT(d2, d1);
    // Only its presence is checked here, as the order tested above is that of the two messages
    // sent from the main thread.
    EXPECT_TRUE(lines.contains("message:ping:browser:from a thread"));

    ASSERT_TRUE(tevtest::waitUntil([&] {
        return std::any_of(client->received.begin(), client->received.end(),
                           [](const Received &r) { return r.name == "pong"; });
    }));
    // Cannot be the end iterator, since the wait above has already found a message of this name.
    auto pong = std::find_if(client->received.begin(), client->received.end(),
                             [](const Received &r) { return r.name == "pong"; });
    // The renderer sends the ping's text back inside a nested list, so this covers lists in
    // messages in that direction.
    EXPECT_EQ(pong->strings, QStringList({ "list:from a thread" }));
    // A message to the browser process itself has no renderer to go to and is refused with false.
    EXPECT_FALSE(browser->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create("wrong way")));
}

TEST_F(BridgeEndToEnd, AKilledRendererEndsTheCallAndTheClientHearsOfIt)
{
    // The page has to stay loaded: its script goes on after the broken-off call and sends the
    // report that the test reads.
    client->reloadOnTermination = false;
    serve("/long.html",
          scriptPage("var t0 = Date.now(); var v = tevTest.sleep(8000, 'late'); "
                     "report('after', [v === undefined, Date.now() - t0]);"));
    CefRefPtr<CefBrowser> browser = open("/long.html");
    ASSERT_TRUE(browser);
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    // Needed before the kill below, because kill() with process number 0 signals the caller's
    // whole process group, which includes this test program.
    ASSERT_TRUE(tevtest::waitUntil(
        [&] { return bridge->rendererProcessId(browser->GetIdentifier()) != 0; }));
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Let the call begin, then kill the renderer.
    tevtest::spinFor(500);
    ::kill(pid_t(bridge->rendererProcessId(browser->GetIdentifier())), SIGKILL);
    const QJsonArray after = report("after").toArray();
    // An absent report would give an empty array, so this has to stop the test before the entries
    // are read.
    ASSERT_EQ(after.size(), 2);
    EXPECT_TRUE(after[0].toBool()); // the pending call ended as not handled
    // The call was asked to take 8000 ms and the kill comes after about 500, so a time under 6000
    // shows that the end of the renderer, and not the sleep, released the page.
    EXPECT_LT(after[1].toInt(), 6000);
    ASSERT_TRUE(tevtest::waitUntil([&] { return !client->terminations.empty(); }));
    // The client is told the reason as well: SIGKILL counts as killed, not as a crash.
    EXPECT_EQ(client->terminations[0], TS_PROCESS_WAS_KILLED);
}

// The page is run twice by one browser, so report() is asked for the entries 0 and 1 of the same
// name.
TEST_F(BridgeEndToEnd, AReloadAfterTheRendererDiedStartsANewOne)
{
    serve("/again.html", scriptPage("report('again', tevTest.echo('alive'));"));
    CefRefPtr<CefBrowser> browser = open("/again.html");
    ASSERT_TRUE(browser);
    EXPECT_EQ(report("again", 0).toString(), "alive");
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    const qint64 first = bridge->rendererProcessId(browser->GetIdentifier());
    // Guards the kill, for which 0 would mean this program's own process group.
    ASSERT_NE(first, 0);
    ::kill(pid_t(first), SIGKILL);
    ASSERT_TRUE(tevtest::waitUntil([&] { return !client->terminations.empty(); }));
    // The client's reload (see TestClient) runs the page again, served by a new renderer.
    EXPECT_EQ(report("again", 1).toString(), "alive");
    // Read after the second report, when the new renderer has answered a call and its process
    // number is certain to be known.
    const qint64 second = bridge->rendererProcessId(browser->GetIdentifier());
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
}

TEST_F(BridgeEndToEnd, ANewPageReleasesTheContextsOfTheOldOne)
{
    serve("/first.html", scriptPage("report('first', tevTest.context());"));
    serve("/second.html", scriptPage("report('second', tevTest.log());"));
    CefRefPtr<CefBrowser> browser = open("/first.html");
    ASSERT_TRUE(browser);
    // Waits until the first page has made its call, so that a context of its own exists before the
    // browser goes elsewhere.
    ASSERT_FALSE(report("first").isUndefined());
    // Loads into the same browser, which keeps its identifier and its renderer; the second page's
    // log therefore still holds the entries of the first.
    browser->GetMainFrame()->LoadURL(server.url("/second.html"));
    QStringList lines;
    for (const QJsonValue &v : report("second").toArray())
        lines << v.toString();
    const QString id = QString::number(browser->GetIdentifier());
    // Both pages give the same two texts, as the identifier and the main-frame mark do not change
    // between them. The creation is therefore expected twice in the log.
    const QString created = "context-created:" + id + ":1",
                  released = "context-released:" + id + ":1";
    ASSERT_EQ(lines.count(created), 2) << lines.join(' ').toStdString();
    EXPECT_EQ(lines.indexOf(released), lines.indexOf(created) + 3) << lines.join(' ').toStdString();
    // The old context is let go before the new one is made, so the two pages never hold contexts
    // side by side.
    EXPECT_GT(lines.lastIndexOf(created), lines.indexOf(released));
}

// The renderer registers its extensions 1500 ms late while the bridge waits only 300 ms, so the
// first load goes ahead without them.
TEST_F(BridgeEndToEnd, ASlowRendererDoesNotHoldThePageForever)
{
    serve("/early.html", scriptPage("report('early', typeof tevTest);"));
    SpareRendererOff noSpare;
    tevcef::RendererHost::setReadyTimeoutMs(300);
    // Set only while the browser is opened: the renderer process takes its environment when it
    // starts, and removing the variable afterwards keeps the delay away from later ones.
    qputenv("TEST_RENDERER_REGISTER_DELAY_MS", "1500");
    CefRefPtr<CefBrowser> browser = open("/early.html");
    qunsetenv("TEST_RENDERER_REGISTER_DELAY_MS");
    // Put back before the first check that can end the test, since the timeout is static and would
    // otherwise stay at 300 ms for the tests that follow.
    tevcef::RendererHost::setReadyTimeoutMs(8000);
    ASSERT_TRUE(browser);
    // The first page loaded without the extensions; once they arrive, later pages have them.
    EXPECT_EQ(report("early", 0).toString(), "undefined");
    // The late registration is still accepted after the timeout. Without this wait the reload
    // could come too early and find no extensions again.
    ASSERT_TRUE(tevtest::waitUntil([&] {
        return tevcef::bridge::BrowserBridge::instance()->rendererReady(browser->GetIdentifier());
    }));
    browser->Reload();
    EXPECT_EQ(report("early", 1).toString(), "object");
}

// The counterpart of the test above: the delay of 800 ms is well under the ready timeout of 8000,
// so loads are held back until the extensions are there.
TEST_F(BridgeEndToEnd, ALoadAskedForWhileTheRendererStartsWaitsForItsExtensions)
{
    serve("/first.html", scriptPage("report('first', typeof tevTest);"));
    serve("/asked.html", scriptPage("report('asked', typeof tevTest);"));
    const QByteArray html = scriptPage("report('string', typeof tevTest);");
    struct Case
    {
        const char *name;
        std::function<void(CefRefPtr<CefFrame>)> load;
        // The cases use different report names, so the second cannot be satisfied by what the
        // first one posted.
        const char *report;
    };
    const Case cases[] = {
        { "LoadURL", [&](CefRefPtr<CefFrame> f) { f->LoadURL(server.url("/asked.html")); },
          "asked" },
        { "LoadString",
          [&](CefRefPtr<CefFrame> f) {
              // The text is loaded under an address of the test server, so that the relative
              // /report in its script reaches that server.
              f->LoadString(QString::fromUtf8(html), server.url("/string.html"));
          },
          "string" },
    };
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    // Holds for both rounds of the loop, each of which opens a browser that needs a renderer
    // started with the delay.
    SpareRendererOff noSpare;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TEST_RENDERER_REGISTER_DELAY_MS", "800");
        CefRefPtr<CefBrowser> browser = open("/first.html");
        qunsetenv("TEST_RENDERER_REGISTER_DELAY_MS");
        ASSERT_TRUE(browser);
        // Checks the precondition: were the renderer ready by now, the load below would have
        // nothing to wait for and the case would prove nothing.
        ASSERT_FALSE(bridge->rendererReady(browser->GetIdentifier()));
        // Asked for before the first page could load: it replaces that page and has the
        // extensions.
        c.load(browser->GetMainFrame());
        EXPECT_EQ(report(c.report).toString().toStdString(), "object");
    }
    // Counts requests by adding comparisons as 0 or 1. None is expected, because the later load
    // took the place of the held one before it went out to the server.
    int firstLoads = 0;
    for (const auto &r : server.requests())
        firstLoads += r.path == "/first.html";
    EXPECT_EQ(firstLoads, 0);
}

TEST_F(BridgeEndToEnd, DeveloperToolsHaveNoRendererProcess)
{
    serve("/inspected.html", scriptPage("report('inspected', typeof tevTest);"));
    CefRefPtr<CefBrowser> browser = open("/inspected.html");
    ASSERT_TRUE(browser);
    EXPECT_EQ(report("inspected").toString().toStdString(), "object");
    // Given this test's client, so the developer tools are announced through OnAfterCreated and
    // become entry 1 of the list.
    browser->GetHost()->ShowDevTools(CefWindowInfo(), client.get(), CefBrowserSettings(),
                                     CefPoint());
    ASSERT_TRUE(tevtest::waitUntil([&] { return client->browsers.size() == 2; }));
    CefRefPtr<CefBrowser> devTools = client->browsers[1];
    // Gives a renderer time to start, so that the 0 below means none was started and not merely
    // that it was not there yet.
    tevtest::spinFor(300);
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    EXPECT_EQ(bridge->rendererProcessId(devTools->GetIdentifier()), 0);
    EXPECT_NE(bridge->rendererProcessId(browser->GetIdentifier()), 0);
}

// Sets up one engine for all tests and takes it down after the last. Each test has closed its
// browsers in TearDown by the time CefShutdown runs.
int main(int argc, char **argv)
{
    CefPrepareEngine();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    CefSettings settings;
    settings.no_sandbox = 1;
    // The program the engine starts as renderer; it supplies the tevTest and tevSecond objects
    // that the pages call. The path is a macro set from outside the source.
    settings.browser_subprocess_path = TEST_RENDERER_PATH;
    // No test can work without the engine, so the program ends with an error code instead of
    // failing each test in turn.
    if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr)) {
        fprintf(stderr, "CefInitialize failed\n");
        return 1;
    }
    // Kept in a variable so that the engine is shut down before the process returns the result.
    const int result = RUN_ALL_TESTS();
    CefShutdown();
    return result;
}

// ---- Hostile pages ----

namespace {

// Replaces what a page can replace and records every argument the replacements see, as text.
const char SpyScript[] = R"JS(
var seen = [], keptApply = Reflect.apply, keptPush = Array.prototype.push;
var keptOpen = XMLHttpRequest.prototype.open, keptSend = XMLHttpRequest.prototype.send;
var keptStringify = JSON.stringify;
function spy(owner, name) {
  var original = owner[name];
  owner[name] = function () {
    // Texts and numbers only: turning objects into text would run the spies again.
    for (var i = 0; i < arguments.length; ++i) {
      var t = typeof arguments[i];
      if (t === 'string' || t === 'number') keptApply(keptPush, seen, ['' + arguments[i]]);
    }
    if (typeof this === 'string') keptApply(keptPush, seen, ['' + this]);
    return keptApply(original, this, arguments);
  };
}
function keptReport(name, value) {
  var x = new XMLHttpRequest();
  keptApply(keptOpen, x, ['POST', '/report?name=' + name, false]);
  keptApply(keptSend, x, [keptApply(keptStringify, JSON, [value])]);
}
function spyAll() {
  spy(XMLHttpRequest.prototype, 'open');
  spy(XMLHttpRequest.prototype, 'send');
  spy(XMLHttpRequest.prototype, 'setRequestHeader');
  spy(JSON, 'stringify');
  spy(JSON, 'parse');
  spy(Array.prototype, 'join');
  spy(Array.prototype, 'push');
  spy(String.prototype, 'slice');
  spy(Function.prototype, 'call');
  spy(Function.prototype, 'apply');
}
function resources() {
  return performance.getEntries().map(function (e) { return e.name; }).join(' ');
}
)JS";

// Anything that is no array gives an empty text, in which no search finds anything; a caller that
// checks for absence also needs one check for something present.
QString joined(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out.join(' ');
}

} // namespace

TEST_F(BridgeEndToEnd, APageThatReplacesPrimitivesSeesNothingOfACall)
{
    // Replaced before the first native call, and again after it.
    serve("/spy.html", page("<script>" + QByteArray(SpyScript) + R"JS(
spyAll();
var results = [tevTest.echo('one'), tevSecond.echo(2)];
spyAll();
results.push(tevTest.echo(['three']));
JSON.stringify('probe');
var entries = resources();
var globals = [typeof __tevNative, typeof window.__tevNative, typeof sendMessage,
               typeof setMessageCallback, typeof echo,
               Object.getOwnPropertyNames(window).filter(function (n) {
                 return n.indexOf('tev') === 0 && n !== 'tevTest' && n !== 'tevSecond';
               }).length];
keptReport('spy', { results: results, seen: seen, entries: entries, globals: globals });
)JS" "</script>"));
    // The page wraps its own primitives before the first call and wraps the wrappers after two
    // calls, so the bridge is checked both on first use and later.
    CefRefPtr<CefBrowser> browser = open("/spy.html");
    ASSERT_TRUE(browser);
    const QJsonObject r = report("spy").toObject();
    ASSERT_FALSE(r.isEmpty());
    // tevSecond.echo answers with a fixed text whatever its argument, which shows that the two
    // extensions' functions of the same name are kept apart.
    EXPECT_EQ(r["results"], json(R"(["one","second:echo",["three"]])"));
    const QString token = tevcef::bridge::BrowserBridge::instance()->tokenOf(browser->GetIdentifier());
    // Has to hold before the searches below: contains() is true for an empty text, so an empty
    // token would make them fail for the wrong reason.
    ASSERT_EQ(token.size(), 32);
    const QString seen = joined(r["seen"]);
    EXPECT_TRUE(seen.contains("probe")) << "the spies took the page's own calls";
    EXPECT_FALSE(seen.contains("tevbridge")) << seen.toStdString();
    EXPECT_FALSE(seen.contains(token));
    // The header in which the request route carries the token, so its name would show up here if
    // setRequestHeader were called through the page's replacement.
    EXPECT_FALSE(seen.contains("Content-Language"));
    // The performance entries list the addresses of requests, so a token placed in an address
    // would appear among them.
    EXPECT_FALSE(r["entries"].toString().contains(token));
    // The five types show that the bridge's helpers and the extensions' native names are no
    // globals of the page. The 0 counts window properties starting with "tev" apart from the two
    // extension objects.
    EXPECT_EQ(r["globals"], json(R"(["undefined","undefined","undefined","undefined","undefined",0])"));
}

TEST_F(BridgeEndToEnd, RequestsWithoutTheBrowsersTokenAreRefused)
{
    // The request form the bridge used to send (the token in the URL), and the current form with
    // a missing or a wrong token, from a second browser.
    serve("/first.html", scriptPage("report('first', tevTest.context());"));
    CefRefPtr<CefBrowser> first = open("/first.html");
    ASSERT_TRUE(first);
    // Makes sure that the first browser has made a working call, so its token is in use when the
    // second page tries it.
    ASSERT_FALSE(report("first").isUndefined());
    const QString token = tevcef::bridge::BrowserBridge::instance()->tokenOf(first->GetIdentifier());
    // The token replaces %1 in the address of the first attempt. 'tevbridge:call?' has 15
    // characters, so slice(15) keeps just the parameters, which then follow the token.
    serve("/second.html", scriptPage(QString(R"JS(
function attempt(url, header) {
  try {
    var x = new XMLHttpRequest();
    x.open('GET', url, false);
    if (header) x.setRequestHeader('Content-Language', header);
    x.send();
    return 'answered:' + x.status + ':' + x.responseText;
  } catch (e) {
    return 'refused';
  }
}
var form = 'tevbridge:call?c=0123456789abcdef0123456789abcdef&m=1&n=1&x=0&f=send'
    + '&a=' + encodeURIComponent(JSON.stringify(['forged', ['from the second']]));
report('forged', [attempt('tevbridge:call?b=%1&' + form.slice(15)),
                  attempt(form),
                  attempt(form, 'ffffffffffffffffffffffffffffffff'),
                  attempt(form.replace('call?', 'part?') + '&i=0&d=x')]);
)JS").arg(token).toUtf8()));
    ASSERT_TRUE(open("/second.html"));
    EXPECT_EQ(report("forged"), json(R"(["refused","refused","refused","refused"])"));
    // A message from a renderer arrives asynchronously, so the test gives it time to turn up
    // before it concludes that there was none.
    tevtest::spinFor(300);
    for (const Received &m : client->received)
        EXPECT_NE(m.name, "forged");
}

// Extensions are addressed by number: x=0 is tevTest and x=1 is tevSecond. Each declares its own
// set of native functions, and a name is looked up only in the set of the extension addressed.
TEST_F(BridgeEndToEnd, OnlyDeclaredFunctionsReachTheRenderer)
{
    serve("/declared.html", scriptPage("report('ready', tevTest.echo(1));"));
    CefRefPtr<CefBrowser> browser = open("/declared.html");
    ASSERT_TRUE(browser);
    // Shows that the renderer is up and answering, so the empty results further down cannot come
    // from a missing one.
    ASSERT_EQ(report("ready"), json("1"));
    // Even with the browser's token (as if it had leaked), a name the extension does not
    // declare calls nothing: "send" belongs to the first extension, not to the second.
    const QString token = tevcef::bridge::BrowserBridge::instance()->tokenOf(browser->GetIdentifier());
    browser->GetMainFrame()->ExecuteJavaScript(QString(R"JS(
(function () {
  function call(x, f, args) {
    var r = new XMLHttpRequest();
    r.open('GET', 'tevbridge:call?c=00000000000000000000000000000001&m=1&n=1&x=' + x + '&f=' + f
        + '&a=' + encodeURIComponent(JSON.stringify(args)), false);
    r.setRequestHeader('Content-Language', '%1');
    r.send();
    return r.responseText;
  }
  report('undeclared', [call(1, 'send', ['sent', []]), call(0, 'sendMessage', ['a', 'b', 'c']),
                        call(1, 'echo', [5])]);
})();
)JS").arg(token), "", 0);
    // An undeclared name gives the empty object, the encoding of undefined. The third call has the
    // same form with a declared name and is answered, so the first two were turned away for their
    // names alone.
    EXPECT_EQ(report("undeclared"), json(R"(["{}","{}","{\"v\":\"second:echo\"}"])"));
    tevtest::spinFor(300);
    for (const Received &m : client->received)
        EXPECT_NE(m.name, "sent");
}

// The page compares the long strings itself and reports only booleans and lengths, which keeps
// megabytes out of the report.
TEST_F(BridgeEndToEnd, LongArgumentsArriveWhole)
{
    // The repeated unit of the second text is five UTF-16 units long: one for the first character,
    // two for the surrogate pair, and one each for the quote and the backslash. 400000 repeats
    // give the 2000000 expected below, and 3 * 1024 * 1024 is 3145728.
    serve("/long.html", scriptPage(R"JS(
var ascii = 'x'.repeat(3 * 1024 * 1024);
var wide = '\u4e2d\ud83d\ude00"\\'.repeat(400000);
var a = tevTest.echo(ascii), w = tevTest.echo(wide), both = tevTest.describe(ascii, 'end');
report('long', [a === ascii, a.length, w === wide, w.length, both[1], tevTest.echo('after')]);
)JS"));
    ASSERT_TRUE(open("/long.html"));
    // Sixty seconds instead of the usual fifteen, as several megabytes cross between the processes
    // more than once. The last entry shows that a short call still works afterwards.
    const QJsonValue r = report("long", 0, 60000);
    EXPECT_EQ(r, json(R"([true,3145728,true,2000000,"string:end","after"])"))
        << QJsonDocument(r.toArray()).toJson().toStdString();
}

TEST_F(BridgeEndToEnd, OneStringArgumentArrivesAsItself)
{
    // Byte order marks, unpaired surrogates, controls and quotes as a call's only argument.
    serve("/strings.html", scriptPage(R"JS(
var texts = ['', '\ufeff', '\ufeffbom', '\ufffe', 'a\ufeff', '\ud800', 'x\udc00y', '\ud83d\ude00',
             '\u0000\n\t"\\', '\u2028\u2029', 'text'];
report('strings', texts.map(function (t) { return tevTest.echo(t) === t; }));
)JS"));
    ASSERT_TRUE(open("/strings.html"));
    const QJsonValue r = report("strings");
    // One true for each of the eleven texts, in their order, so a false points at the text that
    // came back changed.
    EXPECT_EQ(r, json("[true,true,true,true,true,true,true,true,true,true,true]"))
        << QJsonDocument(r.toArray()).toJson(QJsonDocument::Compact).toStdString();
}

// Runs twice, because the first browser uses up the spare renderer and the second can only be
// ready at once if another was started in its place.
TEST_F(BridgeEndToEnd, ANewMainBrowserTakesTheRendererStartedAhead)
{
    serve("/ahead.html", scriptPage("report('ahead', typeof tevTest);"));
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    // Starting from 0, the comparison in the first round also proves that the browser has a
    // renderer; in the second it proves that the process is a new one.
    qint64 previous = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        tevtest::spinFor(1500); // the spare renderer registers its extensions meanwhile
        CefRefPtr<CefBrowser> browser = open("/ahead.html");
        ASSERT_TRUE(browser);
        // Ready when the browser is announced: its first navigation waits for nothing.
        EXPECT_TRUE(bridge->rendererReady(browser->GetIdentifier()));
        // Both rounds load the same page, so the round's number picks its own report.
        EXPECT_EQ(report("ahead", i).toString(), "object");
        const qint64 pid = bridge->rendererProcessId(browser->GetIdentifier());
        EXPECT_NE(pid, previous);
        previous = pid;
    }
}

TEST_F(BridgeEndToEnd, AGreetingAlreadyInTheChannelCountsWhenTheBrowserIsMade)
{
    // As at start-up, when the program builds its windows before its event loop runs: the spare
    // renderer has connected and greeted, but nothing has read its channel yet.
    serve("/arrived.html", scriptPage("report('arrived', typeof tevTest);"));
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    ASSERT_TRUE(open("/arrived.html")); // takes the spare; the next one starts now
    // A plain sleep and not spinFor: the event loop must not run here, or it would read the
    // greeting that this test wants left in the channel.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    // open() cannot be used for this browser, since its wait runs the event loop and would read
    // the sockets.
    const size_t before = client->browsers.size();
    CefWindowInfo window;
    window.width = 400;
    window.height = 300;
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(window, client.get(), server.url("/arrived.html"),
                                              CefBrowserSettings(), nullptr));
    // Only the posted creation runs here: no socket is read.
    QCoreApplication::sendPostedEvents();
    // The browser has to be there after the posted events alone, without further waiting; the line
    // below then reads its entry.
    ASSERT_EQ(client->browsers.size(), before + 1);
    EXPECT_TRUE(bridge->rendererReady(client->browsers[before]->GetIdentifier()));
    // Entry 1, because the page opened at the start of the test posts under the same name first.
    EXPECT_EQ(report("arrived", 1).toString(), "object");
}

TEST_F(BridgeEndToEnd, APagesOwnDialogsReachTheEngineEvenWithTheBridgesMarker)
{
    serve("/dialogs.html", page(""));
    CefRefPtr<CefBrowser> other = open("/dialogs.html");
    CefRefPtr<CefBrowser> browser = open("/dialogs.html");
    ASSERT_TRUE(other && browser);
    // Both pages have at least been requested by now; the short spin after it lets them load
    // before scripts are run in them.
    ASSERT_TRUE(tevtest::waitUntil([&] { return server.requestCount("/dialogs.html") >= 2; }));
    tevtest::spinFor(300);
    // Attached to the second browser only. It notes each dialog's text and default and, as the
    // results show, answers prompts with "from the dialog".
    DialogWatcher watcher(browser);
    ASSERT_TRUE(watcher.connected);
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    const QString ownToken = bridge->tokenOf(browser->GetIdentifier());
    const QString otherToken = bridge->tokenOf(other->GetIdentifier());
    // The marker with no token, a wrong one, and the other browser's (as if it had leaked).
    browser->GetMainFrame()->ExecuteJavaScript(QString(R"JS(
var head = ' c=00000000000000000000000000000001&n=1&m=1&x=0&f=send\n';
var args = JSON.stringify(['forged', ['by a dialog']]);
alert('plain');
var r = [prompt('name?', 'clerk'),
         prompt('\x01tevbridge', 'nothing'),
         prompt('\x01tevbridge', 'ffffffffffffffffffffffffffffffff' + head + args),
         prompt('\x01tevbridge', '%1' + head + args),
         tevTest.echo('still works')];
report('dialogs', r);
)JS").arg(otherToken), "", 0);
    // The answer "from the dialog" means that a prompt went on to the engine as an ordinary one.
    // The last entry is a real native call, which still works after the four prompts.
    EXPECT_EQ(report("dialogs"), json(R"(["from the dialog","from the dialog","from the dialog",)"
                                      R"("from the dialog","still works"])"));
    // One alert and four prompts. The echo call at the end opens no dialog that the watcher could
    // see, or there would be a sixth entry.
    EXPECT_EQ(watcher.seen.size(), 5) << watcher.seen.join(" / ").toStdString();
    EXPECT_TRUE(watcher.seen.value(0).startsWith("plain|"));
    EXPECT_EQ(watcher.seen.value(1), "name?|clerk");
    // The browser's real token must not reach the dialogs a user would see.
    EXPECT_FALSE(watcher.seen.join(' ').contains(ownToken));
    tevtest::spinFor(300);
    for (const Received &m : client->received)
        EXPECT_NE(m.name, "forged");
}

TEST_F(BridgeEndToEnd, FramesThatMayNotOpenDialogsCallThroughTheRequest)
{
    // allow-scripts without allow-modals: the frame runs scripts, but its prompt() opens nothing,
    // so the calls have to go by request.
    serve("/boxed-outer.html", page("<iframe sandbox=\"allow-scripts\" src=\"/boxed.html\"></iframe>"));
    // One short argument and one of 20000 characters; the page sends back just the length of the
    // second.
    serve("/boxed.html", scriptPage("report('boxed', [tevTest.echo('boxed'), "
                                    "tevTest.echo('x'.repeat(20000)).length]);"));
    ASSERT_TRUE(open("/boxed-outer.html"));
    EXPECT_EQ(report("boxed"), json(R"(["boxed",20000])"));
}

// ---- Bounds ----

namespace {

// For the scope: lowered bounds, and renderers started under them (no spare one from before).
struct LoweredBounds
{
    // The spare renderer is given up first, since it was started under the old limits; those
    // started after this have the lowered ones.
    LoweredBounds(quint32 frame, quint32 arguments)
    {
        tevcef::bridge::BrowserBridge::instance()->keepSpareRenderer(false);
        tevcef::wire::Limits::frameLimit = frame;
        tevcef::wire::Limits::argumentLimit = arguments;
    }
    // The limits go back before the spare renderer is switched on again. In the other order the
    // next spare could start under the lowered limits and serve a later test with them.
    ~LoweredBounds()
    {
        using tevcef::wire::Limits;
        Limits::frameLimit = Limits::DefaultFrame;
        // The room kept for the header lets arguments at their limit still fit into one frame
        // together with it.
        Limits::argumentLimit = Limits::DefaultFrame - Limits::HeaderRoom;
        tevcef::bridge::BrowserBridge::instance()->keepSpareRenderer(true);
    }
};

// Page helpers: a string whose call's encoded arguments (["…"]) are `bytes` long ('€' is three
// bytes of UTF-8, and its encoded form is long enough for the request route's pieces), and an
// array of ones.
const char BoundsScript[] = R"JS(
function text(bytes) {
  var n = bytes - 4;
  return '\u20ac'.repeat(Math.floor(n / 3)) + 'x'.repeat(n % 3);
}
function ones(count) { var a = []; for (var i = 0; i < count; ++i) a.push(1); return a; }
function bounds(limit) {
  var under = text(limit), over = text(limit + 1);
  return [tevTest.echo(under) === under, tevTest.echo(over) === undefined, tevTest.echo('after')];
}
)JS";

} // namespace

TEST_F(BridgeEndToEnd, CallsOverTheBoundsFailAndTheRendererKeepsItsState)
{
    // The frame limit is 4194304 bytes and the argument limit 4128768. For the latter text() fills
    // n = 4128764 bytes with 1376254 three-byte signs and two x, and the four bytes of brackets
    // and quotes bring it exactly to the limit.
    const quint32 frame = 4 * 1024 * 1024, arguments = frame - 64 * 1024;
    LoweredBounds lowered(frame, arguments);
    // Handed to both pages as A and F, so that their scripts compute lengths from the same limits
    // as the test.
    const QByteArray limits = QString("var A = %1, F = %2;").arg(arguments).arg(frame).toUtf8();
    // The main frame calls through the prompt, the sandboxed frame through requests and pieces.
    serve("/bounds.html", page("<script>" + limits + BoundsScript + R"JS(
report('first', tevTest.echo('first'));
var r = bounds(A);
// Its result is three times as long as its argument: over the frame limit, and under it.
r.push(tevTest.describe(ones(F / 4)) === undefined, tevTest.describe(ones(F / 8))[0].length);
report('prompt', r);
</script><iframe sandbox="allow-scripts" src="/bounds-boxed.html"></iframe>)JS"));
    serve("/bounds-boxed.html", page("<script>" + limits + BoundsScript + R"JS(
var r = bounds(A);
r.push(tevTest.log().filter(function (l) { return l === 'call:echo'; }).length);
report('request', r);
</script>)JS"));
    CefRefPtr<CefBrowser> browser = open("/bounds.html");
    ASSERT_TRUE(browser);
    ASSERT_EQ(report("first").toString(), "first");
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    // Remembered for comparison after the calls: an unchanged number there shows that the renderer
    // lived through them.
    const qint64 pid = bridge->rendererProcessId(browser->GetIdentifier());
    ASSERT_NE(pid, 0);

    // An array of n ones is described in 6n + 6 characters: "array[", n times "int:1", n - 1
    // commas and "]". With n = F / 8 = 524288 that is 3145734, under the frame limit; with n = F /
    // 4 it is 6291462, over it, so that call gives undefined.
    EXPECT_EQ(report("prompt", 0, 60000),
              QJsonArray({ true, true, "after", true, int(6 * frame / 8 + 6) }));
    // The renderer saw every call that fit: the main frame's three echo calls and these two.
    EXPECT_EQ(report("request", 0, 60000), QJsonArray({ true, true, "after", 5 }));
    EXPECT_EQ(bridge->rendererProcessId(browser->GetIdentifier()), pid);
    EXPECT_TRUE(client->terminations.empty());
    // Each refused call leaves one message on its page's console, naming the function, what was
    // too long and the limit.
    const QStringList lines = client->console.filter("over the limit");
    const QString overArguments
        = QString("echo: arguments over the limit of %1 bytes; the native call gives undefined")
              .arg(arguments);
    // One from each frame, as bounds() makes one call over the argument limit in both.
    EXPECT_EQ(lines.count(overArguments), 2) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.count(QString("describe: result over the limit of %1 bytes; the native call "
                                  "gives undefined")
                              .arg(frame)),
              1);
    // Two for arguments and one for a result: nothing that fitted was reported.
    EXPECT_EQ(lines.size(), 3);
}

// ---- Another tab's token ----

TEST_F(BridgeEndToEnd, AnotherTabsTokenIsRefusedOnBothRoutesAndLeavesThePiecesAlone)
{
    // attempt() sends the request form of a call with a given token, as a page that learnt the
    // token could.
    const QByteArray attempt = R"JS(
function attempt(path, token) {
  try {
    var x = new XMLHttpRequest();
    x.open('GET', 'tevbridge:' + path, false);
    x.setRequestHeader('Content-Language', token);
    x.send();
    return 'answered:' + x.responseText;
  } catch (e) {
    return 'refused';
  }
}
var C = 'c=0123456789abcdef0123456789abcdef&n=1';
)JS";
    // The page carries attempt() too, so that the owner can use the request form by hand further
    // down.
    serve("/owner.html", scriptPage(attempt + "report('owner', tevTest.echo(1));"));
    CefRefPtr<CefBrowser> owner = open("/owner.html");
    ASSERT_TRUE(owner);
    ASSERT_EQ(report("owner"), json("1"));
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    const QString token = bridge->tokenOf(owner->GetIdentifier());
    // The other tab shows another origin; its sandboxed frame (of no origin) tries at once.
    serve("/foreign.html",
          page("<script>" + attempt
               + "report('foreign', tevTest.echo(2));</script>"
                 "<iframe sandbox=\"allow-scripts\" src=\"/boxed.html\"></iframe>"));
    // This frame makes its attempt with the owner's token while its page loads. Its address is the
    // one inside the foreign page, so it has to be set before that page is opened.
    serve("/boxed.html",
          scriptPage(attempt + "report('boxed', attempt('call?' + C + '&m=0&x=0&f=context', '"
                     + token.toUtf8() + "'));"));
    // Opened through localhost, which the browser treats as another origin than the server's usual
    // address.
    CefRefPtr<CefBrowser> foreign
        = open(QString("http://localhost:%1/foreign.html").arg(server.port()));
    ASSERT_TRUE(foreign);
    ASSERT_EQ(report("foreign"), json("2"));
    // The token is genuine but belongs to the other browser: a request is accepted only from the
    // browser whose token it carries.
    EXPECT_EQ(report("boxed").toString(), "refused");
    // Runs a script in a browser's main frame with the owner's token put in for %TOKEN%, whichever
    // browser it is, so the two tabs differ in nothing but who is asking.
    const auto run = [&](CefRefPtr<CefBrowser> b, const QString &script) {
        b->GetMainFrame()->ExecuteJavaScript(QString(script).replace("%TOKEN%", token), "", 0);
    };

    // The owner's page starts a long call's pieces, and its own request form is answered.
    run(owner, R"JS(report('start', [
  attempt('call?' + C + '&m=1&x=0&f=context', '%TOKEN%'),
  attempt('part?' + C + '&i=0&d=' + encodeURIComponent('["whole'), '%TOKEN%')]);)JS");
    const QJsonArray start = report("start").toArray();
    ASSERT_EQ(start.size(), 2);
    // The context that comes back starts with the owner's identifier, so the hand-made request
    // form does work with the right token; the refusals below are not due to its form.
    EXPECT_TRUE(
        start[0].toString().startsWith(QString("answered:{\"v\":[%1,").arg(owner->GetIdentifier())))
        << start[0].toString().toStdString();
    // Piece 0 holds only the start of the argument text, ["whole, and is acknowledged with an
    // empty result. It has to stay stored until the owner sends the rest.
    EXPECT_EQ(start[1].toString(), "answered:{}");

    // The other tab with the owner's token: its device context, pieces of the same call or of a
    // new one, and the prompt (which the engine's own dialog answers).
    DialogWatcher watcher(foreign);
    ASSERT_TRUE(watcher.connected);
    // Uses the same c and n as the owner's call, so an accepted piece 0 would replace the one
    // stored there. The third attempt starts a call of its own, and the last two try to send a
    // message by request and by prompt.
    run(foreign, R"JS(report('stolen', [
  attempt('call?' + C + '&m=1&x=0&f=context', '%TOKEN%'),
  attempt('part?' + C + '&i=0&d=' + encodeURIComponent('["forged'), '%TOKEN%'),
  attempt('part?c=fedcba9876543210fedcba9876543210&n=1&i=0&d=x', '%TOKEN%'),
  attempt('call?' + C + '&m=1&x=0&f=send&a='
          + encodeURIComponent(JSON.stringify(['stolen', ['by a request']])), '%TOKEN%'),
  prompt('\x01tevbridge', '%TOKEN% ' + C + '&m=1&x=0&f=send\n'
         + JSON.stringify(['stolen', ['by a prompt']]))]);)JS");
    const QJsonValue stolen = report("stolen");
    // The four requests are refused and the prompt is answered by the watcher, so neither route
    // took the call.
    EXPECT_EQ(stolen, json(R"(["refused","refused","refused","refused","from the dialog"])"))
        << QJsonDocument(stolen.toArray()).toJson().toStdString();

    // The owner's pieces are as it left them.
    run(owner, R"JS(report('finish', [
  attempt('part?' + C + '&i=1&d=' + encodeURIComponent('"]'), '%TOKEN%'),
  attempt('call?' + C + '&m=1&x=0&f=echo&p=2', '%TOKEN%')]);)JS");
    const QJsonValue finish = report("finish");
    // Pieces 0 and 1 join to ["whole"], and p=2 in the call gives their number. The answer "whole"
    // proves that piece 0 is still the owner's; with the other tab's text it would read "forged".
    EXPECT_EQ(finish, json(R"(["answered:{}","answered:{\"v\":\"whole\"}"])"))
        << QJsonDocument(finish.toArray()).toJson().toStdString();
    // Leaves time for a message that was wrongly let through to arrive, before the list is
    // searched for its name.
    tevtest::spinFor(300);
    for (const Received &m : client->received)
        EXPECT_NE(m.name, "stolen");
}
