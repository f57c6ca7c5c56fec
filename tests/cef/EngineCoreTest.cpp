// Engine start and stop, tasks and threads, the message loop and command lines.

#include "EngineTestSupport.h"

#include "include/cef_closure_task.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_library_loader.h"

#include <QTcpSocket>
#include <QThread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

using namespace enginetest;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace enginetest {
// Runs the engine from the outside: tasks posted to the main thread and to the worker, the message
// loop, command-line parsing, and a full stop and restart. The tests run on the main thread, so a
// UI task gets its turn only while a test waits or runs the message loop. One running engine is
// shared between them. The shutdown test therefore has to start the engine again, with the same
// cache path and debugging port, before it ends.
extern int g_debugPort;
CefRefPtr<CefApp> testApp();
} // namespace enginetest

namespace {

// Reports its own lifetime through a counter owned by the test, and notes which thread ran it. The
// counter must outlive the task, because the destructor still writes to it.
class CountingTask : public CefTask
{
public:
    explicit CountingTask(std::atomic<int> *alive) : m_alive(alive) { ++*m_alive; }
    ~CountingTask() override { --*m_alive; }
    void Execute() override
    {
        ran = true;
        onUi = CefCurrentlyOn(TID_UI);
        onIo = CefCurrentlyOn(TID_IO);
        thread = QThread::currentThread();
    }
    std::atomic<bool> ran{ false };
    bool onUi = false;
    bool onIo = false;
    QThread *thread = nullptr;

private:
    std::atomic<int> *m_alive;
    IMPLEMENT_REFCOUNTING(CountingTask);
};

TEST(EngineTasks, UiTasksRunLaterOnTheMainThreadAndStayReferenced)
{
    std::atomic<int> alive{ 0 };
    CountingTask *task = new CountingTask(&alive);
    CefRefPtr<CefTask> ref = task;
    ASSERT_TRUE(CefPostTask(TID_UI, ref));
    // From here only the queue's reference keeps the task alive. The raw pointer stays valid for
    // the next checks because no event loop turns in between.
    ref = nullptr;
    EXPECT_EQ(alive, 1) << "the queue holds the task";
    EXPECT_FALSE(task->ran) << "posting never runs the task at once";
    // The counter drops to 0 when the queue lets go of the task, so the raw pointer must not be
    // used after this wait.
    ASSERT_TRUE(waitFor([&] { return alive == 0; }));
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
    EXPECT_FALSE(CefCurrentlyOn(TID_IO));
}

TEST(EngineTasks, OtherThreadIdsRunOnTheWorker)
{
    // Declared before the two references, so that it is destroyed after them: releasing the last
    // reference runs a destructor that writes to this counter.
    std::atomic<int> alive{ 0 };
    CefRefPtr<CountingTask> io = new CountingTask(&alive);
    CefRefPtr<CountingTask> file = new CountingTask(&alive);
    ASSERT_TRUE(CefPostTask(TID_IO, io.get()));
    ASSERT_TRUE(CefPostDelayedTask(TID_FILE, file.get(), 50));
    ASSERT_TRUE(waitFor([&] { return io->ran && file->ran; }));
    EXPECT_TRUE(io->onIo);
    EXPECT_FALSE(io->onUi);
    EXPECT_NE(io->thread, QThread::currentThread());
    // Two different non-UI ids end up on the same thread, so a task that blocks under one id also
    // holds up tasks posted under the other.
    EXPECT_EQ(file->thread, io->thread);
}

TEST(EngineTasks, DelayedTasksWaitAndKeepTheirOrder)
{
    std::vector<int> order;
    QElapsedTimer timer;
    timer.start();
    qint64 firstAt = 0;
    // Posted in the reverse of the order in which they fall due (120 ms, 60 ms, at once), so the
    // result 0, 1, 2 can come only from the delays and not from the order of posting.
    CefPostDelayedTask(TID_UI, base::Closure([&] { order.push_back(2); }), 120);
    CefPostDelayedTask(TID_UI, base::Closure([&] {
                           order.push_back(1);
                           firstAt = timer.elapsed();
                       }),
                       60);
    CefPostTask(TID_UI, base::Closure([&] { order.push_back(0); }));
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, std::vector<int>({ 0, 1, 2 }));
    // The task is due after 60 ms; the limit of 55 leaves room for a timer that fires slightly
    // early.
    EXPECT_GE(firstAt, 55);
}

// Sets a flag of the test when it is deleted, which makes the release of the last reference
// visible. The flag must outlive the object.
class Counted : public CefBaseRefCounted
{
public:
    explicit Counted(bool *deleted) : m_deleted(deleted) { }
    ~Counted() override { *m_deleted = true; }
    void touch(int value) { seen = value; }
    int seen = 0;

private:
    bool *m_deleted;
    IMPLEMENT_REFCOUNTING(Counted);
};

TEST(EngineTasks, BoundMemberKeepsItsObjectUntilItRan)
{
    bool deleted = false;
    Counted *object = new Counted(&deleted);
    {
        CefRefPtr<Counted> owner = object;
        // The object is bound as a raw pointer and its owner goes at the closing brace, so the
        // reference taken by the bound call is the only one left until the call has run.
        CefPostTask(TID_UI, base::Bind(&Counted::touch, object, 42));
    }
    EXPECT_FALSE(deleted);
    int seen = 0;
    CefPostTask(TID_UI, base::Closure([&] { seen = 1; }));
    ASSERT_TRUE(waitFor([&] { return deleted; }));
    EXPECT_EQ(seen, 1);
}

TEST(EngineLoop, RunMessageLoopReturnsAfterQuit)
{
    bool ranInside = false;
    int aboutToQuit = 0;
    QMetaObject::Connection c = QObject::connect(
        QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&] { ++aboutToQuit; });
    CefPostTask(TID_UI, base::Closure([&] { ranInside = true; }));
    // Has to be posted before the loop starts, because CefRunMessageLoop blocks until something
    // quits it. Posting to the IO id also shows that quitting works from another thread.
    CefPostDelayedTask(TID_IO, base::Closure([] { CefQuitMessageLoop(); }), 50);
    CefRunMessageLoop();
    // The lambda holds a reference to a local counter, so the connection must not outlive this
    // test; the application object does.
    QObject::disconnect(c);
    EXPECT_TRUE(ranInside);
    EXPECT_EQ(aboutToQuit, 1) << "the application's own loop ran";
}

TEST(EngineCommandLine, ParsesSwitchesAndArguments)
{
    const char *argv[]
        = { "/opt/tev/TevBrowser", "--type=renderer", "-Verbose", "file.txt", "--lang=zh-CN", "--",
            "--not-a-switch" };
    CefRefPtr<CefCommandLine> cl = CefCommandLine::CreateCommandLine();
    // The count has to match the array: seven entries, with the program name first and the bare
    // "--" included.
    cl->InitFromArgv(7, argv);
    EXPECT_EQ(cl->GetProgram().ToString(), "/opt/tev/TevBrowser");
    EXPECT_TRUE(cl->HasSwitch("type"));
    EXPECT_EQ(cl->GetSwitchValue("type").ToString(), "renderer");
    EXPECT_TRUE(cl->HasSwitch("verbose")) << "switch names are case-insensitive";
    EXPECT_EQ(cl->GetSwitchValue("LANG").ToString(), "zh-CN");
    CefCommandLine::ArgumentList args;
    cl->GetArguments(args);
    // The bare "--" ends the switches and is itself dropped, so "--not-a-switch" after it counts
    // as an argument.
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].ToString(), "file.txt");
    EXPECT_EQ(args[1].ToString(), "--not-a-switch");
    cl->AppendSwitch("no-proxy-server");
    cl->AppendSwitchWithValue("lang", "ru-RU");
    EXPECT_EQ(cl->GetSwitchValue("lang").ToString(), "ru-RU");
    // The line is rebuilt rather than kept: "-Verbose" comes back as "--verbose", the replaced
    // lang keeps its old place, a new switch goes after the existing ones, and the arguments
    // follow the switches.
    EXPECT_EQ(cl->GetCommandLineString().ToString(),
              "/opt/tev/TevBrowser --type=renderer --verbose --lang=ru-RU --no-proxy-server "
              "file.txt --not-a-switch");
}

TEST(EngineStart, AppSwitchesBecomeChromiumFlagsAndDebuggingIsLocal)
{
    // QtWebEngine takes its Chromium flags and debugging address from environment variables, so
    // these show what the settings and the app's switches were turned into.
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    EXPECT_TRUE(flags.contains("--disable-spell-checking")) << flags.toStdString();
    EXPECT_TRUE(flags.contains("--lang=en-US")) << flags.toStdString();
    EXPECT_TRUE(flags.contains("--disable-logging")) << "log severity 99 turns engine logging off";
    EXPECT_EQ(qgetenv("QTWEBENGINE_REMOTE_DEBUGGING"),
              "127.0.0.1:" + QByteArray::number(g_debugPort));
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(g_debugPort));
    ASSERT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    socket.write("GET /json/version HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    // The result of the wait is ignored on purpose: the check after it fails with whatever text
    // did arrive. The reply is gathered over several reads because it may come in pieces.
    waitFor(
        [&] {
            reply += socket.readAll();
            return reply.contains("Browser");
        },
        5000);
    EXPECT_TRUE(reply.contains("\"Browser\"")) << reply.toStdString();
    CefScopedLibraryLoader loader;
    EXPECT_TRUE(loader.LoadInMain()) << "the engine is usable";
}

TEST(EngineStart, ShutdownClosesEveryBrowserAndTheEngineStartsAgain)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setReply("/ok", TestHttpReply::html("<html><body>ok</body></html>"));
    CefRefPtr<RecordingClient> client = new RecordingClient;
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return !client->loadEnds.empty(); }));
    // The pop-up gives the client a second browser that the test did not create itself, so
    // shutdown has to find and close both.
    b->GetMainFrame()->ExecuteJavaScript("window.open('" + server.url("/ok") + "')", CefString(),
                                         0);
    ASSERT_TRUE(waitFor([&] { return client->browsers.size() == 2; }));

    EXPECT_FALSE(CefInitialize(CefMainArgs(), testSettings(g_cachePath), testApp(), nullptr))
        << "the engine is running";
    CefShutdown();
    // Checked without waiting: both browsers must have gone through their end by the time
    // CefShutdown returns.
    EXPECT_TRUE(client->isClosed(client->browsers[0]));
    EXPECT_TRUE(client->isClosed(client->browsers[1]));
    EXPECT_FALSE(tevcef::isRunning());
    // With the engine stopped, these calls have to answer with null or false instead of failing,
    // and a second shutdown must be harmless.
    EXPECT_FALSE(CefCookieManager::GetGlobalManager(nullptr));
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), server.url("/ok"),
                                               CefBrowserSettings(), nullptr));
    CefShutdown();

    CefSettings settings = testSettings(g_cachePath);
    settings.remote_debugging_port = g_debugPort;
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, testApp(), nullptr));
    EXPECT_TRUE(CefCookieManager::GetGlobalManager(nullptr));
    // A new client is needed, since the first one already holds finished loads and the wait below
    // would end at once.
    CefRefPtr<RecordingClient> again = new RecordingClient;
    CefRefPtr<CefBrowser> b2 = createBrowser(again, server.url("/ok"));
    ASSERT_TRUE(b2);
    ASSERT_TRUE(waitFor([&] { return !again->loadEnds.empty(); }));
    EXPECT_EQ(again->loadEnds[0], 200);
    // The closed browser still answers with its id because the old client keeps a reference to it.
    // Ids go on rising across a restart, so an id kept from before cannot match a new browser.
    EXPECT_GT(b2->GetIdentifier(), client->browsers[1]->GetIdentifier()) << "ids are not reused";
    closeAll(again);
}

} // namespace
