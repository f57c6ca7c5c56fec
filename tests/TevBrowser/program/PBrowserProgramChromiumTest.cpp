// The program as it runs: its child processes' environment seen by a real renderer, Ctrl+Q in
// a page, and the whole program started as a child process (this binary with
// "--tev-run-program", see TestMain.cpp): quit through SIGTERM with queued usage records, a
// second start, Ctrl+Q.
#include "PQuitShortcut.h"
#include "PStartup.h"
#include "PTevCefView.h"
#include "ProgramRun.h"

#include "EventWait.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <lz4.h>

#include <csignal>
#include <cstdio>
#include <memory>

using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;

namespace {

TEST(PBrowserProgramPage, RenderersSeeTheEnvironmentTheStartUpSet)
{
    tevtest::TestUserDataDir home;
    PStartup::setApplicationNames();
    TestHttpServer server;
    server.setReply("/device", TestHttpReply::html(
        "<html><head><script>document.title = ['v', VarloDevice.VarloVersion,"
        " VarloDevice.browserVersion, VarloDevice.yoma].join('|');</script></head></html>"));
    ASSERT_TRUE(server.start());
    ScopedEnv tev("TEV_VERSION", "7.7.7");
    ScopedEnv browser("BROWSER_VERSION", "0.0.1");
    ScopedEnv yoma("YOMA", "");
    PStartup::setChildEnvironment();

    QWidget host;
    host.resize(400, 300);
    host.show();
    QStringList titles;
    auto *view = new PTevCefView(server.url("/device"), &host);
    QObject::connect(view, &PTevCefView::titleChanged, [&](QString t) { titles << t; });
    view->resize(400, 300);
    view->show();
    const QString expected = QStringLiteral("v|7.7.7|2.0.0.8|") + QString::fromUtf8(qgetenv("YOMA"));
    ASSERT_TRUE(tevtest::loopUntil([&] { return titles.contains(expected); }, 30000))
        << titles.join(" ; ").toStdString();

    // Ctrl+Q while the page's own window has the keyboard: the quit shortcut sees it.
    PQuitShortcut shortcut;
    int quits = 0;
    QObject::connect(&shortcut, &PQuitShortcut::activated, [&] { ++quits; });
    QWindow *page = nullptr;
    for (QWindow *w : QGuiApplication::allWindows())
        if (qobject_cast<QQuickWindow *>(w) && w->isVisible())
            page = w;
    ASSERT_NE(page, nullptr);
    page->requestActivate();
    QTest::keyClick(page, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Q);
    QTest::keyClick(page, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(quits, 1);
    delete view;
}

class PBrowserProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_data = m_home.path() + "/.local/share/mendra/TEV";
        ASSERT_TRUE(QDir().mkpath(m_data));
    }
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
    QString m_data;
};

// The fake log service: every post's decompressed body.
QByteArray decompressed(const TestHttpRequest &r)
{
    const int raw = r.header("x-log-bodyrawsize").toInt();
    QByteArray out(raw, '\0');
    const int n = LZ4_decompress_safe(r.body.constData(), out.data(), r.body.size(), raw);
    return n == raw ? out : QByteArray();
}

TEST_F(PBrowserProgramRun, SigtermWithQueuedRecordsShipsThemAndExitsZero)
{
    TestHttpServer logService;
    TestHttpReply ok = TestHttpReply::text(200, "", "text/plain");
    logService.setHandler([ok](const TestHttpRequest &) { return ok; });
    ASSERT_TRUE(logService.start());
    {
        QSettings settings(m_data + "/TevConfig.ini", QSettings::IniFormat);
        settings.setValue("Main/LogLevel", "TRACE");
    }
    QFile old(m_data + "/BrowserRender_1.log");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    ProgramRun run(m_home.path(), m_runtime.path(), "records",
                   { { "TEV_LOGSERVICE_ENDPOINT", QStringLiteral("localhost:%1").arg(logService.port()) },
                     { "TEV_LOGSERVICE_PROJECT", "proj" },
                     { "TEV_LOGSERVICE_ACCESSKEYID", "id" },
                     { "TEV_LOGSERVICE_ACCESSKEYSECRET", "secret" } });
    ASSERT_TRUE(run.waitForLine("scenario: records queued")) << run.output().toStdString();
    EXPECT_TRUE(run.output().contains("scenario: window shown"));
    EXPECT_TRUE(run.output().contains("scenario: frameless"));
    EXPECT_TRUE(run.output().contains("applicationDidFinishLaunching"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForExit(), 0) << run.output().toStdString();
    const QByteArray out = run.output();
    EXPECT_TRUE(out.contains("applicationWillTerminate \"signal 15\"")) << out.toStdString();
    EXPECT_TRUE(out.contains("scenario: aboutToQuit fired"));

    QByteArray shipped;
    for (const TestHttpRequest &r : logService.requests())
        if (r.path == "/logstores/verbose/shards/lb")
            shipped += decompressed(r);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shipped.contains("queued-record-" + QByteArray::number(i))) << i;

    EXPECT_FALSE(QFile::exists(m_data + "/BrowserRender_1.log"));
    QFile log(m_data + "/Browser.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("[main.mm:")) << "the start-up lines name the entry point";
    EXPECT_TRUE(text.contains("TevBroser start"));
    EXPECT_TRUE(text.contains("LogLevel is TRACE"));
    EXPECT_TRUE(text.contains("engine shut down"));
    EXPECT_LT(text.indexOf("engine shut down"), text.lastIndexOf("teardown "));
}

// README: quit ends device registration within 5 s in all. Against a warehouse host that
// accepts and never answers, with the registration post in flight, SIGTERM to exit stays within
// 5 s plus the windows' and the engine's own teardown (0.2 s allowed), in every run.
TEST_F(PBrowserProgramRun, SigtermEndsARegistrationToASilentServerWithinFiveSeconds)
{
    TestHttpServer silent;
    TestHttpReply never;
    never.noAnswer = true;
    silent.setHandler([never](const TestHttpRequest &) { return never; });
    ASSERT_TRUE(silent.start());

    {
        QSettings settings(m_data + "/TevConfig.ini", QSettings::IniFormat);
        settings.setValue("Main/LogLevel", "TRACE");
    }
    const int runs = 5;
    QList<qint64> took;
    for (int i = 0; i < runs; ++i) {
        SCOPED_TRACE(i);
        const int posted = silent.requestCount("/device/register");
        ProgramRun run(m_home.path(), m_runtime.path(), "register",
                       { { "VARLO_ENV", "daily" },
                         { "TEV_SERVERS_VARLOHOSTDAILY", silent.hostPort() } });
        ASSERT_TRUE(run.waitForLine("scenario: registration queued")) << run.output().toStdString();
        // The post is under way once the server has read it.
        ASSERT_TRUE(tevtest::waitUntil(
            [&] { return silent.requestCount("/device/register") > posted; }, 30000))
            << run.output().toStdString();
        QElapsedTimer clock;
        clock.start();
        run.signal(SIGTERM);
        const int code = run.waitForExit(20000);
        took << clock.elapsed();
        EXPECT_EQ(code, 0) << run.output().toStdString();
        // The run's own account of its quit, for a figure over the bound.
        QFile log(m_data + "/Browser.log");
        if (took.last() >= 5200 && log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            for (const QByteArray &line : lines) {
                if (line.contains("applicationWillTerminate") || line.contains("engine shut down")
                    || line.contains("device register") || line.contains("teardown ")
                    || line.contains("usage records"))
                    std::fprintf(stderr, "  %s\n", line.left(300).constData());
            }
        }
        QFile::remove(m_data + "/Browser.log");
    }
    QStringList figures;
    for (qint64 ms : took)
        figures << QString::number(ms);
    std::fprintf(stderr, "SIGTERM to exit (ms): %s\n",
                 qPrintable(figures.join(QStringLiteral(", "))));
    for (qint64 ms : took)
        EXPECT_LT(ms, 5200) << figures.join(QStringLiteral(", ")).toStdString();
}

TEST_F(PBrowserProgramRun, SecondStartShowsTheHiddenWindowAndEndsAtOnce)
{
    ProgramRun first(m_home.path(), m_runtime.path(), "hide");
    ASSERT_TRUE(first.waitForLine("scenario: hidden")) << first.output().toStdString();
    EXPECT_FALSE(QFile::exists(m_data + "/TevConfig.ini")) << "runs without a settings file";

    QElapsedTimer clock;
    clock.start();
    ProgramRun second(m_home.path(), m_runtime.path(), "");
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_LT(clock.elapsed(), 3000) << "ends before it loads the engine";
    EXPECT_FALSE(second.output().contains("TevBroser start"));

    ASSERT_TRUE(first.waitForLine("scenario: shown again")) << first.output().toStdString();
    EXPECT_TRUE(first.output().contains("applicationShouldHandleReopen 0"));
    first.signal(SIGINT);
    EXPECT_EQ(first.waitForExit(), 0) << first.output().toStdString();
}

TEST_F(PBrowserProgramRun, CtrlQQuitsWithExitCodeZero)
{
    ProgramRun run(m_home.path(), m_runtime.path(), "ctrl-q");
    EXPECT_EQ(run.waitForExit(30000), 0) << run.output().toStdString();
    const QByteArray out = run.output();
    EXPECT_TRUE(out.contains("scenario: ctrl-q sent")) << out.toStdString();
    EXPECT_TRUE(out.contains("applicationWillTerminate \"Ctrl+Q\""));
    EXPECT_TRUE(out.contains("scenario: aboutToQuit fired"));
    EXPECT_LT(out.indexOf("tryToTerminateApplication"), out.indexOf("applicationShouldTerminate"));
}

} // namespace
