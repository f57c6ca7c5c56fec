// A real renderer process (the test renderer program) over the real channel.

#include "EventWait.h"
#include "ProcessState.h"

#include "renderer/BridgeCodec.h"
#include "browser/RendererHost.h"
#include "wire/ProcessSwitches.h"

#include "include/tev_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tevcef;

namespace {

// Signal 0 delivers nothing and only checks that the pid exists. An ended child that has not been
// reaped still exists, so true also means that its parent has collected it.
bool processGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0;
}

// The last onEnded report. The separate flag is needed because the default ending, Exited, is also
// a possible real result.
struct Ended
{
    bool ended = false;
    RendererHost::Ending ending = RendererHost::Ending::Exited;
    int code = -1;
};

// Ends the host's pending calls, whose replies see the scope's variables, before they go.
struct ReleaseAtEnd
{
    RendererHost *&host;
    ~ReleaseAtEnd()
    {
        if (::testing::Test::HasFatalFailure() && host) {
            host->stopAndRelease();
            host = nullptr;
        }
    }
};

class RendererProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = new RendererHost(TEST_RENDERER_PATH);
        // Both handlers are in place before any test calls start, so no early message or end is
        // missed.
        host->onMessage = [this](int browserId, CefRefPtr<CefProcessMessage> m) {
            messages.push_back({ browserId, m });
        };
        host->onEnded = [this](RendererHost::Ending e, int code) { ended = { true, e, code }; };
    }
    void TearDown() override
    {
        // Null after a test that has released the host itself.
        if (host)
            host->stopAndRelease();
        // The timeout is static and the variable belongs to the whole process, so without these
        // two resets a changed value would carry over into later tests.
        RendererHost::setReadyTimeoutMs(8000);
        qunsetenv("TEST_RENDERER_REGISTER_DELAY_MS");
    }

    // Makes the asynchronous call look synchronous by turning the event loop until the reply
    // arrives. args is the JSON text of the argument list, and extension is an index into the
    // host's extensions.
    QByteArray call(const QString &name, const QByteArray &args, int browserId = 1,
                    int extension = 0)
    {
        wire::Call c;
        c.browserId = browserId;
        c.extension = extension;
        c.contextId = "doc";
        c.frameUrl = "http://127.0.0.1/";
        c.name = name;
        c.args = args;
        QByteArray result;
        bool done = false;
        host->call(c, [&](const QByteArray &r) {
            result = r;
            done = true;
        });
        // The returned text equals no expected JSON, so a missing reply shows up as a readable
        // mismatch.
        if (!tevtest::waitUntil([&] { return done; }))
            return "timed out";
        return result;
    }

    // A plain pointer, because the host is given up through stopAndRelease, which lets it delete
    // itself later.
    RendererHost *host = nullptr;
    std::vector<std::pair<int, CefRefPtr<CefProcessMessage>>> messages;
    Ended ended;
};

} // namespace

TEST_F(RendererProcess, ServesCallsAndMessagesBothWays)
{
    bool ready = false;
    // Registered before start, so the notice cannot come too early to be seen.
    host->whenReady([&] { ready = true; });
    ASSERT_TRUE(host->start());
    // Frames sent before the renderer connects are kept for it.
    host->browserCreated(1, false);
    host->browserCreated(2, true);
    ASSERT_TRUE(tevtest::waitUntil([&] { return ready; }));
    ASSERT_EQ(host->state(), RendererHost::State::Ready);
    // An assertion rather than an expectation, because the next line reads index 1.
    ASSERT_EQ(host->extensions().size(), 2);
    EXPECT_EQ(host->extensions()[1].name, "v8/second");

    // The outer brackets are the argument list and echo returns its first argument. A value comes
    // back under "v", a thrown error under "e".
    EXPECT_EQ(call("echo", R"([["a",1,2.5,true,null]])"), R"({"v":["a",1,2.5,true,null]})");
    EXPECT_EQ(call("fail", R"(["broken"])"), R"({"e":"broken"})");
    EXPECT_EQ(call("context", "[]", 2), R"({"v":[2,true,true,"http://127.0.0.1/",true]})");

    // Browser to renderer and back, in order, with nested lists intact.
    for (int i = 0; i < 3; ++i) {
        CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
        // The index travels along, so the replies below prove both the order and that each answers
        // its own ping.
        ping->GetArgumentList()->SetString(0, QString::number(i));
        host->sendMessage(1, ping);
    }
    ASSERT_TRUE(tevtest::waitUntil([&] { return messages.size() == 3; }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[size_t(i)].first, 1);
        EXPECT_EQ(messages[size_t(i)].second->GetName().toQString(), "pong");
        EXPECT_TRUE(messages[size_t(i)].second->IsReadOnly());
        EXPECT_EQ(
            messages[size_t(i)].second->GetArgumentList()->GetList(0)->GetString(0).toQString(),
            QString::number(i));
    }

    // A message sent while a call runs is delivered after the call.
    bool sleepDone = false;
    wire::Call sleep;
    sleep.browserId = 1;
    sleep.contextId = "doc";
    sleep.name = "sleep";
    sleep.args = "[300]";
    host->call(sleep, [&](const QByteArray &) { sleepDone = true; });
    // Fires about 100 ms into the 300 ms sleep, while the call is still running. It relies on the
    // wait below to turn the event loop.
    QTimer::singleShot(100, [&] { host->sendMessage(1, CefProcessMessage::Create("during")); });
    ASSERT_TRUE(tevtest::waitUntil([&] { return sleepDone; }));
    // Sent only after the sleep has ended; it returns the renderer's own record, whose positions
    // show what happened first.
    const QByteArray log = call("log", "[]");
    const int callEnd = log.indexOf("end:sleep"), during = log.indexOf("message:during");
    EXPECT_GT(callEnd, 0);
    // indexOf gives -1 for a missing entry, so a message that was never delivered fails here as
    // well.
    EXPECT_GT(during, callEnd) << log.constData();
    EXPECT_FALSE(ended.ended);
}

// Frames that reach the renderer while a native function runs an event loop of its own (a
// dialog's) run after it, without waiting for another frame to come.
TEST_F(RendererProcess, FramesArrivingDuringACallsOwnLoopRunAfterIt)
{
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    for (const char *ownLoop : { "false", "true" }) {
        SCOPED_TRACE(ownLoop);
        messages.clear();
        QByteArray sleepResult, echoResult;
        ReleaseAtEnd release{ host };
        wire::Call sleep;
        sleep.browserId = 1;
        sleep.contextId = "doc";
        sleep.name = "sleep";
        sleep.args = QByteArray("[300,1,true,") + ownLoop + "]";
        host->call(sleep, [&](const QByteArray &r) { sleepResult = r; });
        // Sent once the call has begun.
        ASSERT_TRUE(tevtest::waitUntil([&] { return messages.size() == 1; }));
        EXPECT_EQ(messages[0].second->GetName().toQString(), "sleeping");
        host->sendMessage(1, CefProcessMessage::Create("ping"));
        wire::Call echo = sleep;
        echo.name = "echo";
        echo.args = "[2]";
        host->call(echo, [&](const QByteArray &r) { echoResult = r; });
        ASSERT_TRUE(tevtest::waitUntil([&] { return !echoResult.isEmpty() && messages.size() == 2; }));
        EXPECT_EQ(sleepResult, R"({"v":1})");
        EXPECT_EQ(echoResult, R"({"v":2})");
        EXPECT_EQ(messages[1].second->GetName().toQString(), "pong");
    }
}

TEST_F(RendererProcess, StartInformationKnownAtTheStartGoesWithTheProcessOnly)
{
    host->fillStartInfo = [](CefRefPtr<CefListValue> info) { info->SetString(0, "warehouse-7"); };
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    // In the renderer's environment, which the programs it starts do not inherit.
    EXPECT_EQ(call("log", "[]").toStdString(),
              R"({"v":["start:warehouse-7:read-only:unset","context-created:1:1","call:log"]})");
    // Never on its command line, which every local user can read.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(host->processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains("TEV_RENDERER_START_INFO"));
    const QFileInfo environ(QStringLiteral("/proc/%1/environ").arg(host->processId()));
    EXPECT_EQ(environ.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(RendererProcess, WhileTheStartIsHeldTheRendererWaitsForItsStartInformation)
{
    std::shared_ptr<void> first = holdRendererStart();
    std::shared_ptr<void> second = holdRendererStart();
    QString value = "at start";
    host->fillStartInfo = [&](CefRefPtr<CefListValue> info) { info->SetString(0, value); };
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    host->sendMessage(1, CefProcessMessage::Create("ping"));
    tevtest::spinFor(500);
    EXPECT_EQ(host->state(), RendererHost::State::Starting);
    first.reset();
    tevtest::spinFor(200);
    EXPECT_EQ(host->state(), RendererHost::State::Starting) << "one hold is left";
    EXPECT_TRUE(messages.empty());

    // Released on another thread, as the application's lookup does: the information is the
    // one of that moment, and what the browser sent meanwhile follows it.
    value = "at release";
    std::thread([&second] { second.reset(); }).join();
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    ASSERT_TRUE(tevtest::waitUntil([&] { return messages.size() == 1; }));
    EXPECT_EQ(messages[0].second->GetName().toQString(), "pong");
    EXPECT_EQ(call("log", "[]").toStdString(),
              R"({"v":["start:at release:read-only:unset","message:ping:browser:",)"
              R"("context-created:1:1","call:log"]})");
}

TEST_F(RendererProcess, OnlyDeclaredFunctionsReachTheHandler)
{
    bool ready = false;
    host->whenReady([&] { ready = true; });
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return ready; }));
    // The second extension's handler answers any name; it declares only "echo".
    EXPECT_EQ(call("echo", "[1]", 1, 1), R"({"v":"second:echo"})");
    // Extension 1 has a handler that would answer this name too, so the empty object shows that
    // the call was stopped before reaching it.
    EXPECT_EQ(call("send", "[1]", 1, 1), "{}");
    EXPECT_EQ(call("sendMessage", R"(["a","b","c"])", 1, 0), "{}");
    // Only indexes 0 and 1 exist; an unknown extension gives the same empty result instead of an
    // error.
    EXPECT_EQ(call("echo", "[1]", 1, 7), "{}");
}

TEST_F(RendererProcess, StartsWithOnlyItsChannelAndStandardStreams)
{
    // What this process holds open without close-on-exec: a file and a listening socket.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Opened without O_CLOEXEC, so a plain fork and exec would hand this descriptor to the child.
    const int heldFile = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    const int heldSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the system choose a free one, so the test cannot collide with a port in
    // use.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_GE(heldFile, 0);
    ASSERT_EQ(::bind(heldSocket, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(heldSocket, 1), 0);
    const QString socketLink
        = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(heldSocket));

    bool ready = false;
    host->whenReady([&] { ready = true; });
    ASSERT_TRUE(host->start());
    // Waits for a connected renderer, since its channel socket has to be open when the descriptors
    // are listed.
    ASSERT_TRUE(tevtest::waitUntil([&] { return ready; }));
    const QString fdDir = QStringLiteral("/proc/%1/fd").arg(host->processId());
    QStringList sockets;
    for (const QString &fd : QDir(fdDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = QFile::symLinkTarget(fdDir + '/' + fd);
        SCOPED_TRACE((fd + " -> " + target).toStdString());
        EXPECT_NE(target, file.fileName());
        EXPECT_NE(target, socketLink);
        // Descriptors 0 to 2 are left out because the standard streams may themselves be sockets,
        // depending on how the tests are run.
        if (fd.toInt() > 2 && target.contains("socket:"))
            sockets << target;
    }
    // One socket is the channel; an inherited listening socket would raise the count to 2.
    EXPECT_EQ(sockets.size(), 1) << "the channel only: " << sockets.join(' ').toStdString();
    ::close(heldFile);
    ::close(heldSocket);
}

TEST_F(RendererProcess, OnlyTheStartedProcessMayTakeTheChannel)
{
    // The child copies the environment when it starts, so the variable is needed only around
    // start. The 300 ms give this test time to connect before the real renderer does.
    qputenv("TEST_RENDERER_START_DELAY_MS", "300");
    ASSERT_TRUE(host->start());
    qunsetenv("TEST_RENDERER_START_DELAY_MS");
    // This test process is of the same user but is not the renderer.
    QLocalSocket intruder;
    intruder.connectToServer(host->channelName());
    ASSERT_TRUE(intruder.waitForConnected(2000));
    // The host must drop this connection by itself; the test never closes it.
    ASSERT_TRUE(
        tevtest::waitUntil([&] { return intruder.state() == QLocalSocket::UnconnectedState; }));
    // Being refused a wrong connection must not use up the channel: the real renderer still gets
    // through afterwards.
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    host->browserCreated(1, false);
    EXPECT_EQ(call("echo", R"(["still ours"])"), R"({"v":"still ours"})");
}

TEST_F(RendererProcess, AKilledRendererEndsItsPendingCalls)
{
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    const qint64 pid = host->processId();

    // A start value that no reply produces, so the check below proves that the callback ran.
    QByteArray result = "none";
    wire::Call sleep;
    sleep.browserId = 1;
    sleep.contextId = "doc";
    sleep.name = "sleep";
    // Far longer than the 100 ms before the kill, so the result cannot come from a call that
    // finished normally.
    sleep.args = "[5000]";
    host->call(sleep, [&](const QByteArray &r) { result = r; });
    QTimer::singleShot(100, [pid] { ::kill(pid_t(pid), SIGKILL); });
    ASSERT_TRUE(tevtest::waitUntil([&] { return ended.ended; }));
    EXPECT_EQ(ended.ending, RendererHost::Ending::Killed);
    // The pending call is completed with the undefined result rather than left without an answer.
    EXPECT_EQ(result, codec::undefinedResult());
    EXPECT_EQ(host->state(), RendererHost::State::Ended);
    // Later calls end at once.
    EXPECT_EQ(call("echo", "[1]"), codec::undefinedResult());
}

// A call that waits for its result: only its own result is taken while call() runs; whatever
// the renderer sends before it, and a result that comes late, arrive from the event loop, in
// order. The waits here are long, so that only the order decides.
TEST_F(RendererProcess, AWaitingCallTakesOnlyItsOwnResultInOrder)
{
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    // What arrived, in order: "result:<result>" or "message:<name>".
    QStringList arrived;
    ReleaseAtEnd release{ host };
    auto text = [](const QStringList &list) { return list.join(" | ").toStdString(); };
    host->onMessage = [&](int, CefRefPtr<CefProcessMessage> m) {
        arrived << "message:" + m->GetName().toQString();
    };
    auto waitingCall = [&](const QString &name, const QByteArray &args, int waitUs) {
        wire::Call c;
        c.browserId = 1;
        c.contextId = "doc";
        c.name = name;
        c.args = args;
        host->call(
            c, [&](const QByteArray &r) { arrived << "result:" + QString::fromUtf8(r); }, waitUs);
    };
    constexpr int Long = 20 * 1000 * 1000;

    struct Case
    {
        const char *what;
        const char *name;
        QByteArray args;
        int waitUs;
        QStringList duringCall; // what arrived before call() returned
        QStringList atLast;
    };
    const Case cases[] = {
        { "a quick result, taken at once", "echo", R"(["now"])", Long, { R"(result:{"v":"now"})" },
          { R"(result:{"v":"now"})" } },
        { "a message sent before the result", "send", R"(["note",["a"]])", Long, {},
          { "message:note", R"(result:{"v":true})" } },
        { "a result later than the wait", "sleep", "[400,1]", 20 * 1000, {}, { R"(result:{"v":1})" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        arrived.clear();
        waitingCall(c.name, c.args, c.waitUs);
        EXPECT_EQ(text(arrived), text(c.duringCall));
        ASSERT_TRUE(tevtest::waitUntil([&] { return arrived.size() == c.atLast.size(); }));
        EXPECT_EQ(text(arrived), text(c.atLast));
    }

    // A message asked for before the call is answered before it, and a call behind another one
    // does not wait.
    arrived.clear();
    CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("ping");
    ping->GetArgumentList()->SetString(0, "x");
    host->sendMessage(1, ping);
    waitingCall("echo", "[1]", Long);
    EXPECT_TRUE(arrived.isEmpty());
    ASSERT_TRUE(tevtest::waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(text(arrived), text(QStringList({ "message:pong", R"(result:{"v":1})" })));
    arrived.clear();
    waitingCall("sleep", "[200,2]", 0);
    waitingCall("echo", "[3]", Long);
    EXPECT_TRUE(arrived.isEmpty());
    ASSERT_TRUE(tevtest::waitUntil([&] { return arrived.size() == 2; }));
    EXPECT_EQ(text(arrived), text(QStringList({ R"(result:{"v":2})", R"(result:{"v":3})" })));

    // Calls and messages in quick succession, each sent as soon as the previous call answered.
    arrived.clear();
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
        waitingCall("echo", QByteArray::number(i).prepend('[').append(']'), Long);
        CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("ping");
        m->GetArgumentList()->SetString(0, QString::number(i));
        host->sendMessage(1, m);
        expected << QString(R"(result:{"v":%1})").arg(i) << "message:pong";
    }
    ASSERT_TRUE(tevtest::waitUntil([&] { return arrived.size() == expected.size(); }));
    EXPECT_EQ(text(arrived), text(expected));

    // A renderer that ends while the call waits: the wait ends with the channel, the call ends as
    // undefined and the end is reported.
    arrived.clear();
    QElapsedTimer clock;
    clock.start();
    waitingCall("exit", "[7]", Long);
    EXPECT_LT(clock.elapsed(), Long / 1000 / 2);
    ASSERT_TRUE(tevtest::waitUntil([&] { return ended.ended; }));
    EXPECT_EQ(text(arrived), text(QStringList({ "result:" + QString(codec::undefinedResult()) })));
    EXPECT_EQ(ended.ending, RendererHost::Ending::Exited);
    EXPECT_EQ(ended.code, 7);
}

TEST_F(RendererProcess, AMissingProgramFailsToStart)
{
    // The host from SetUp was never started, so it can be deleted directly. Its replacement needs
    // onEnded set again and is released by TearDown.
    delete host;
    host = new RendererHost("/nonexistent/TevChromeProcess");
    host->onEnded = [this](RendererHost::Ending e, int code) { ended = { true, e, code }; };
    bool ready = false;
    host->whenReady([&] { ready = true; });
    // The return value is not checked, because the failure is expected through onEnded.
    host->start();
    ASSERT_TRUE(tevtest::waitUntil([&] { return ended.ended; }));
    EXPECT_EQ(ended.ending, RendererHost::Ending::FailedToStart);
    EXPECT_TRUE(ready); // waiting pages load without extensions
}

TEST_F(RendererProcess, ASlowRendererIsWaitedForOnlyUntilTheTimeout)
{
    // The renderer registers after 1500 ms but the host waits only 300 ms, so whenReady has to
    // fire on the timeout.
    qputenv("TEST_RENDERER_REGISTER_DELAY_MS", "1500");
    RendererHost::setReadyTimeoutMs(300);
    bool waited = false, readyLater = false;
    host->onReady = [&] { readyLater = true; };
    QElapsedTimer timer;
    timer.start();
    host->whenReady([&] { waited = true; });
    ASSERT_TRUE(host->start());
    ASSERT_TRUE(tevtest::waitUntil([&] { return waited; }));
    // The limit lies below the 1500 ms delay: an earlier end of the wait can only come from the
    // timeout.
    EXPECT_LT(timer.elapsed(), 1400);
    // whenReady means that waiting is over, while onReady means that the renderer has really
    // registered.
    EXPECT_FALSE(readyLater);
    // The extensions still arrive and are announced.
    ASSERT_TRUE(tevtest::waitUntil([&] { return readyLater; }));
    EXPECT_EQ(host->extensions().size(), 2);
}

TEST_F(RendererProcess, FramesOverTheLimitAreRefusedBothWaysAndTheChannelStays)
{
    // Lowered before the start: the renderer takes the browser's limit from its command line.
    // A result of "describe" with c arguments has a frame of 8c + 20 bytes: 8190 fill it.
    constexpr int limit = 8 * 8190 + 20;
    struct LoweredLimit
    {
        LoweredLimit() { wire::Limits::frameLimit = limit; }
        ~LoweredLimit() { wire::Limits::frameLimit = wire::Limits::DefaultFrame; }
    } lowered;
    bool ready = false;
    host->whenReady([&] { ready = true; });
    ASSERT_TRUE(host->start());
    host->browserCreated(1, false);
    ASSERT_TRUE(tevtest::waitUntil([&] { return ready; }));
    const qint64 pid = host->processId();

    // A call whose frame is exactly at the limit goes through; one byte more is refused here.
    wire::Call probe;
    probe.browserId = 1;
    probe.contextId = "doc";
    probe.frameUrl = "http://127.0.0.1/";
    probe.name = "echo";
    probe.args = "[\"\"]";
    const int header = wire::encodeCall(probe).size() - 4 - probe.args.size();
    const auto echoOf = [](int bytes) { return "[\"" + QByteArray(bytes - 4, 'x') + "\"]"; };
    const QByteArray atLimit = echoOf(limit - header);
    EXPECT_EQ(call("echo", atLimit), "{\"v\":\"" + atLimit.mid(2, atLimit.size() - 4) + "\"}");
    EXPECT_EQ(call("echo", echoOf(limit - header + 1)), R"({"l":65540,"w":"call"})");

    // Results, at the limit and one argument over it.
    const auto ones = [](int count) { return '[' + QByteArray("1,").repeated(count - 1) + "1]"; };
    EXPECT_EQ(call("describe", ones(8190)).size(), 8 * 8190 + 7);
    EXPECT_EQ(call("describe", ones(8191)), R"({"l":65540,"w":"result"})");

    // Messages over the limit are dropped, in both directions.
    CefRefPtr<CefProcessMessage> big = CefProcessMessage::Create("ping");
    big->GetArgumentList()->SetString(0, QString(40000, 'm'));
    host->sendMessage(1, big);
    const QByteArray wide = "[\"big\",[\"" + QByteArray(40000, 'w') + "\"]]";
    EXPECT_EQ(call("send", wide), R"({"v":false})");

    // The same renderer, its state kept: it saw every call that fit, and nothing else.
    const QByteArray log = call("log", "[]");
    EXPECT_EQ(log.count("call:describe"), 2) << log.constData();
    EXPECT_EQ(log.count("call:echo"), 1);
    EXPECT_FALSE(log.contains("message:ping"));
    EXPECT_EQ(host->processId(), pid);
    EXPECT_EQ(host->state(), RendererHost::State::Ready);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(ended.ended);
}

TEST_F(RendererProcess, ReleasingEndsTheProcess)
{
    ASSERT_TRUE(host->start());
    ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
    // Read while the process runs, as it is needed after the host is gone.
    const qint64 pid = host->processId();
    // QPointer turns null when the host is destroyed, which makes its later self-deletion visible.
    QPointer<RendererHost> watch(host);
    host->stopAndRelease();
    // Keeps TearDown from releasing the same host a second time.
    host = nullptr;
    ASSERT_TRUE(tevtest::waitUntil([&] { return watch.isNull(); }));
    // Checked right after the host's destruction, so the process must have ended and been reaped
    // by then.
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(ended.ended); // a release is not an unexpected end
}

TEST(RendererHosts, EndingAllNeedsNoEventLoop)
{
    struct Case
    {
        const char *name;
        const char *sleep; // the call's arguments
        bool stopped; // cannot read its channel
        int killed;
    };
    // Inside a native function's event loop a renderer ends with its channel, also in a loop
    // that Qt's end of loops does not end; one that cannot see it close is killed after the
    // bounded wait.
    const Case cases[] = {
        { "in a nested event loop", "[60000,null,true]", false, 0 },
        { "in a loop of its own", "[60000,null,true,true]", false, 0 },
        { "stopped", "[60000,null,true]", true, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *host = new RendererHost(TEST_RENDERER_PATH);
        bool sleeping = false;
        host->onMessage = [&](int, CefRefPtr<CefProcessMessage> m) {
            sleeping = sleeping || m->GetName().toQString() == "sleeping";
        };
        ASSERT_TRUE(host->start());
        host->browserCreated(1, false);
        ASSERT_TRUE(tevtest::waitUntil([&] { return host->state() == RendererHost::State::Ready; }));
        const qint64 pid = host->processId();
        wire::Call sleep;
        sleep.browserId = 1;
        sleep.contextId = "doc";
        sleep.name = "sleep";
        sleep.args = c.sleep;
        host->call(sleep, [](const QByteArray &) {});
        ASSERT_TRUE(tevtest::waitUntil([&] { return sleeping; }));
        if (c.stopped)
            ::kill(pid_t(pid), SIGSTOP);

        QPointer<RendererHost> watch(host);
        host->stopAndRelease();
        // From here on no event loop runs, as after the program's own loop has ended.
        EXPECT_EQ(RendererHost::endAll(), c.killed);
        EXPECT_TRUE(processGone(pid));
        // The host goes once an event loop runs again.
        ASSERT_TRUE(tevtest::loopUntil([&] { return watch.isNull(); }));
    }
}

TEST(RendererHosts, StartOnlyOnTheApplicationsThread)
{
    // A renderer ends when the thread that started it ends.
    bool started = true;
    Ended ended;
    std::thread([&] {
        RendererHost host(TEST_RENDERER_PATH);
        host.onEnded = [&](RendererHost::Ending e, int code) { ended = { true, e, code }; };
        started = host.start();
    }).join();
    EXPECT_FALSE(started);
    EXPECT_TRUE(ended.ended);
    EXPECT_EQ(ended.ending, RendererHost::Ending::FailedToStart);
}

TEST(RendererProgram, ARendererWhoseStarterEndedServesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer server;
    ASSERT_TRUE(server.listen(dir.filePath("channel")));
    // Started detached: the process that started it ends at once, and the channel's owner is
    // not its parent.
    qint64 pid = 0;
    ASSERT_TRUE(QProcess::startDetached(TEST_RENDERER_PATH,
                                        ProcessSwitches::rendererArguments(server.fullServerName()),
                                        QString(), &pid));
    const QByteArray started = tevtest::processStat(pid).started;
    EXPECT_TRUE(
        tevtest::waitUntil([&] { return !tevtest::processRunning(pid, started); }, 20000));
    // A connection it made carries no greeting.
    server.waitForNewConnection(0);
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        socket->waitForReadyRead(0);
        EXPECT_TRUE(socket->readAll().isEmpty());
        delete socket;
    }
    if (tevtest::processRunning(pid, started))
        ::kill(pid_t(pid), SIGKILL);
}

// Runs the program directly, without a RendererHost, so each exit code comes from its own command
// line handling.
TEST(RendererProgram, ExitCodesWithoutAUsableChannel)
{
    struct Case
    {
        QStringList args;
        int code;
    };
    const Case cases[] = {
        { {}, 0 }, // no process type: nothing to do
        { { "--type=gpu-process" }, 1 }, // a type this layer does not run
        { { "--type=renderer" }, 1 }, // no channel
        { { "--type=renderer", "--renderer-channel=/nonexistent/socket" }, 1 },
    };
    for (const Case &c : cases) {
        QProcess p;
        // Lets the program's error output appear in the test log, while its standard output stays
        // captured.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(TEST_RENDERER_PATH, c.args);
        ASSERT_TRUE(p.waitForFinished(15000)) << c.args.join(' ').toStdString();
        // After a crash the exit code has no meaning, so a normal exit is checked first.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.code) << c.args.join(' ').toStdString();
    }
}
