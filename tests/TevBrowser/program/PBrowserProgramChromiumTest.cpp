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
#include "SettingsReports.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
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
#include <sys/stat.h>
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

// Both settings files are FIFOs: the program starts and quits as usual, and each file is named
// once on standard error at once and once in the log.
TEST_F(PBrowserProgramRun, FifosAsSettingsFilesNeitherBlockStartUpNorGoUnreported)
{
    const QString install = m_home.path() + "/install.ini";
    const QString config = m_data + "/TevConfig.ini";
    for (const QString &path : { install, config })
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    ProgramRun run(m_home.path(), m_runtime.path(), "", { { "TEV_SETTINGS_FILE", install } });
    ASSERT_TRUE(run.waitForLine("scenario: window shown")) << run.output().toStdString();
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForExit(), 0) << run.output().toStdString();

    const std::string err = run.output().toStdString();
    // Only the main program reads "TevConfig.ini"; every child process reads the installation
    // file and reports it too.
    EXPECT_EQ(tevtest::settingsReports(err, config).size(), 1) << err;
    EXPECT_GE(tevtest::settingsReports(err, install).size(), 1) << err;
    EXPECT_LT(run.output().indexOf(QFile::encodeName(install)),
              run.output().indexOf("TevBroser start"))
        << "reported before the log exists";
    QFile log(m_data + "/Browser.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    for (const QString &path : { install, config }) {
        const QStringList lines = tevtest::settingsReports(text, path);
        ASSERT_EQ(lines.size(), 1) << path.toStdString() << "\n" << text;
        EXPECT_TRUE(lines[0].contains("ERROR") && lines[0].contains("(a FIFO)"))
            << lines[0].toStdString();
    }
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
