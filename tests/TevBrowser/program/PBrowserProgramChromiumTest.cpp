// The program as it runs: its child processes' environment seen by a real renderer, Ctrl+Q in
// a page, and the whole program started as a child process (this binary with
// "--tev-run-program", see TestMain.cpp): quit through SIGTERM with queued usage records, a
// second start, Ctrl+Q.
#include "PQuitShortcut.h"
#include "PStartup.h"
#include "PTevCefView.h"
#include "ProgramRun.h"

#include "EventWait.h"
#include "FileModes.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <iostream>
#include <memory>
#include <optional>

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

// A start with Debian's umask 022 and home folders of mode 0755, first in a new home, then over
// the folders and log of an earlier version (0755 and 0644): what the program keeps in its data
// and cache folders is the user's alone. The engine's and Qt's own files lie in folders of mode
// 0700; another local user reads nothing.
TEST_F(PBrowserProgramRun, NothingInTheDataAndCacheFoldersIsReadableByOthers)
{
    const tevtest::ScopedUmask umask(022);
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString cache = m_home.path() + "/.cache/mendra/TEV";
    for (const bool earlier : { false, true }) {
        SCOPED_TRACE(earlier ? "over an earlier version's folders" : "new home");
        ASSERT_TRUE(QDir(m_home.path() + "/.local").removeRecursively());
        ASSERT_TRUE(QDir(m_home.path() + "/.cache").removeRecursively());
        for (const QString &folder :
             { m_home.path(), m_home.path() + "/.local", m_home.path() + "/.local/share",
               m_home.path() + "/.cache" }) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QFile::setPermissions(folder, open)) << folder.toStdString();
        }
        if (earlier) {
            for (const QString &folder : { m_data + "/web", m_data + "/CEF", cache }) {
                ASSERT_TRUE(QDir().mkpath(folder));
                for (QString level = folder; level.startsWith(m_data) || level.startsWith(cache);
                     level = QFileInfo(level).path())
                    ASSERT_TRUE(QFile::setPermissions(level, open));
            }
            QFile log(m_data + "/Browser.log");
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            ASSERT_EQ(tevtest::modeOf(log.fileName()), 0644);
        }

        ProgramRun run(m_home.path(), m_runtime.path(), "");
        ASSERT_TRUE(run.waitForLine("scenario: window shown")) << run.output().toStdString();
        ASSERT_TRUE(tevtest::waitUntil([&] { return QFileInfo::exists(cache + "/qmlcache"); }))
            << "the engine's view has started";
        run.signal(SIGTERM);
        EXPECT_EQ(run.waitForExit(), 0) << run.output().toStdString();

        // What the program writes itself, and the folders the engine and Qt write into.
        QStringList own;
        for (const QString &entry : tevtest::entriesUnder(m_data)) {
            if (!entry.startsWith(m_data + "/CEF/"))
                own << entry;
        }
        own << QFileInfo(m_data).path() << cache << QFileInfo(cache).path();
        for (const char *name : { "/Browser.log", "/CEF", "/web/native.html", "/web/WMS.png" })
            EXPECT_TRUE(own.contains(m_data + name)) << name;
        EXPECT_EQ(tevtest::modesOtherThan(own, 0700, 0600), "");
        const QStringList all
            = own + tevtest::entriesUnder(m_data + "/CEF") + tevtest::entriesUnder(cache);
        const std::optional<QStringList> readable = tevtest::readableByAnotherUser(all);
        if (!readable)
            std::cout
                << "[ SKIPPED  ] another user's view: only root can act as one; modes checked\n";
        else
            EXPECT_EQ(readable->join(QLatin1Char('\n')).toStdString(), "");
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
