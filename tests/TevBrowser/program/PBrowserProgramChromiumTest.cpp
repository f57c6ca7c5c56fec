// The program as it runs: its child processes' environment seen by a real renderer, Ctrl+Q in
// a page, and the whole program started as a child process (this binary with
// "--tev-run-program", see TestMain.cpp): quit through SIGTERM with queued usage records, a
// second start, Ctrl+Q, and its renderers ending with it however it ends.
#include "CCefManager.h"
#include "PDeviceProperties.h"
#include "PEnvUtil.h"
#include "PQuitShortcut.h"
#include "PStartup.h"
#include "PTevCefView.h"
#include "ProgramRun.h"

#include "EventWait.h"
#include "FileModes.h"
#include "ProcessState.h"
#include "ScopedEnv.h"
#include "SettingsReports.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/stat.h>

using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;

namespace {

// The page's script puts the values it sees into the document title, and the title signal carries
// them back to the test. The environment has to be complete before the view is created, since a
// child process gets its copy when it starts.
TEST(PBrowserProgramPage, RenderersSeeTheEnvironmentTheStartUpSet)
{
    tevtest::TestUserDataDir home;
    PStartup::setApplicationNames();
    TestHttpServer server;
    server.setReply("/device", TestHttpReply::html(
        "<html><head><script>document.title = ['v', VarloDevice.VarloVersion,"
        " VarloDevice.browserVersion, VarloDevice.yoma].join('|');</script></head></html>"));
    ASSERT_TRUE(server.start());
    // The expected title below shows how presets are treated: 7.7.7 is kept as the version, while
    // the browser version 0.0.1 is replaced by 2.0.0.8.
    ScopedEnv tev("TEV_VERSION", "7.7.7");
    ScopedEnv browser("BROWSER_VERSION", "0.0.1");
    ScopedEnv yoma("YOMA", "");
    PStartup::setChildEnvironment();

    QWidget host;
    host.resize(400, 300);
    host.show();
    // A page may report other titles before the script has run, so they are collected and the wait
    // looks for the expected one among them.
    QStringList titles;
    auto *view = new PTevCefView(server.url("/device"), &host);
    QObject::connect(view, &PTevCefView::titleChanged, [&](QString t) { titles << t; });
    view->resize(400, 300);
    view->show();
    // YOMA is read back from this process after the start-up code has run, so the renderer must
    // see the same value, whatever it is.
    const QString expected = QStringLiteral("v|7.7.7|2.0.0.8|") + QString::fromUtf8(qgetenv("YOMA"));
    ASSERT_TRUE(tevtest::loopUntil([&] { return titles.contains(expected); }, 30000))
        << titles.join(" ; ").toStdString();

    // Ctrl+Q while the page's own window has the keyboard: the quit shortcut sees it.
    PQuitShortcut shortcut;
    int quits = 0;
    QObject::connect(&shortcut, &PQuitShortcut::activated, [&] { ++quits; });
    // The page draws in a Quick window of its own, not in the host widget. Keys are sent straight
    // to that window to show that the shortcut also sees what does not pass through a widget.
    QWindow *page = nullptr;
    for (QWindow *w : QGuiApplication::allWindows())
        if (qobject_cast<QQuickWindow *>(w) && w->isVisible())
            page = w;
    ASSERT_NE(page, nullptr);
    page->requestActivate();
    QTest::keyClick(page, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(page, Qt::Key_Q);
    QTest::keyClick(page, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
    // Three key presses, one quit: plain Q and Ctrl+Shift+Q must not count.
    EXPECT_EQ(quits, 1);
    // Deleted here while the titles list, which its signal handler writes to, still exists. Left
    // to its parent, the view would be destroyed after that list, because host was declared
    // earlier.
    delete view;
}

// A page in a tab of its own that asks for the device context on load and puts what it got,
// and when, into its title.
struct ContextTab
{
    explicit ContextTab(const QString &url)
    {
        host.resize(400, 300);
        host.show();
        created = QDateTime::currentMSecsSinceEpoch();
        view = new PTevCefView(url, &host);
        QObject::connect(view, &PTevCefView::titleChanged, [this](QString title) {
            const QJsonObject o = QJsonDocument::fromJson(title.toUtf8()).object();
            if (o.contains("returned"))
                result = o;
        });
        view->resize(400, 300);
        view->show();
    }
    ~ContextTab() { delete view; }
    bool answered() { return tevtest::loopUntil([this] { return !result.isEmpty(); }, 30000); }
    // From the tab's creation to the return of the page's call.
    qint64 tookMs() const { return qint64(result.value("returned").toDouble()) - created; }
    QString value(const char *key) const { return result.value(key).toString(); }

    QWidget host;
    PTevCefView *view = nullptr;
    qint64 created = 0;
    QJsonObject result;
};

// The main program looks the device up in the "daily" environment; a renderer that looked it up
// itself would ask the production host, which never answers.
TEST(PBrowserProgramPage, NewTabsGetTheMainProgramsDevicePropertiesWithoutWaiting)
{
    tevtest::TestUserDataDir home;
    PStartup::setApplicationNames();
    // A fresh engine, started while the lookup runs.
    ASSERT_TRUE(tevtest::loopUntil([] { return !CCefManager::getInstance()->browserApp(); }, 20000));

    TestHttpServer daily;
    std::atomic<int> dailyRequests{ 0 };
    daily.setHandler([&](const TestHttpRequest &) {
        // The first request times out, so that the lookup is still running when the engine
        // starts; the second finds the warehouse.
        TestHttpReply reply = TestHttpReply::text(
            200, R"({"success":true,"data":{"warehouseId":"W-7","warehouseName":"North \"7\""}})",
            "application/json");
        reply.noAnswer = ++dailyRequests == 1;
        return reply;
    });
    TestHttpServer production;
    production.setHandler([](const TestHttpRequest &) {
        TestHttpReply never;
        never.noAnswer = true;
        return never;
    });
    TestHttpServer pages;
    pages.setReply("/tab", TestHttpReply::html(
        "<html><head><script>var before = Date.now();"
        "var info = JSON.parse(VarloDeviceApi.getContextInfo()).deviceInfo;"
        "document.title = JSON.stringify({ returned: Date.now(), call: Date.now() - before,"
        "  warehouseId: info.warehouseId, warehouseName: info.warehouseName,"
        "  extension: VarloDevice.warehouseId });</script></head></html>"));
    ASSERT_TRUE(daily.start() && production.start() && pages.start());
    ScopedEnv dailyHost("TEV_SERVERS_VARLOHOSTDAILY", daily.baseUrl().toUtf8());
    ScopedEnv productionHost("TEV_SERVERS_VARLOHOSTONLINE", production.baseUrl().toUtf8());
    PEnvUtil::setEnv(QStringLiteral("daily"));

    PDeviceProperties::startLookup();
    EXPECT_FALSE(PDeviceProperties::waitForLookup(0));
    // The engine and its spare renderer start before the lookup has ended.
    auto first = std::make_unique<ContextTab>(pages.url("/tab?first"));
    EXPECT_FALSE(PDeviceProperties::waitForLookup(0)) << "the lookup ended too soon";
    ASSERT_TRUE(first->answered());
    ASSERT_TRUE(PDeviceProperties::waitForLookup(15000));
    const QString id = PDeviceProperties::instance()->getWarehouseId();
    const QString name = PDeviceProperties::instance()->getWarehouseName();
    EXPECT_EQ(id, "W-7");
    EXPECT_EQ(name, "North \"7\"");
    EXPECT_EQ(first->value("warehouseId"), id) << "a renderer started early waits for the result";
    EXPECT_EQ(first->value("warehouseName"), name);
    EXPECT_EQ(first->value("extension"), id);

    // Tabs opened one right after the other: each takes the renderer started ahead when the
    // tab before it opened, after the lookup had ended. A renderer's own lookup against the
    // silent host would hold its tab for two time-outs of 2 s. A tab answers in about 30 ms,
    // later on a loaded machine: each within 1 s, the fastest within 100 ms.
    qint64 fastest = std::numeric_limits<qint64>::max();
    for (const char *tab : { "second", "third", "fourth" }) {
        SCOPED_TRACE(tab);
        auto next = std::make_unique<ContextTab>(pages.url(QStringLiteral("/tab?") + tab));
        ASSERT_TRUE(next->answered());
        EXPECT_EQ(next->value("warehouseId"), id);
        EXPECT_EQ(next->value("warehouseName"), name);
        EXPECT_EQ(next->value("extension"), id);
        EXPECT_LT(next->tookMs(), 1000) << "the page's call " << next->result.value("call").toInt()
                                        << " ms";
        fastest = std::min(fastest, next->tookMs());
        next.reset();
        // Closed before the next tab opens.
        ASSERT_TRUE(tevtest::loopUntil(
            [] { return CCefManager::getInstance()->openBrowserCount() == 1; }, 10000));
    }
    EXPECT_LT(fastest, 100);
    EXPECT_EQ(dailyRequests, 2);
    EXPECT_EQ(production.requestCount(), 0) << "no renderer looked the device up itself";
    first.reset();
    EXPECT_TRUE(tevtest::loopUntil([] { return !CCefManager::getInstance()->browserApp(); }, 20000));
    PEnvUtil::ENV = QStringLiteral("online");
}

class PBrowserProgramRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on
        // these folders.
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
    // A raw LZ4 block does not record its unpacked size, so the size comes from the request header
    // and decides how large the output buffer is.
    const int raw = r.header("x-log-bodyrawsize").toInt();
    QByteArray out(raw, '\0');
    const int n = LZ4_decompress_safe(r.body.constData(), out.data(), r.body.size(), raw);
    // LZ4 returns a negative number for a damaged block. Anything but the announced size gives an
    // empty array, so a bad post adds nothing to the shipped text and its records show up as
    // missing.
    return n == raw ? out : QByteArray();
}

// The program's log service settings for a fake service on that port.
QMap<QString, QString> logServiceEnvironment(quint16 port)
{
    return { { "TEV_LOGSERVICE_ENDPOINT", QStringLiteral("localhost:%1").arg(port) },
             { "TEV_LOGSERVICE_PROJECT", "proj" },
             { "TEV_LOGSERVICE_ACCESSKEYID", "id" },
             { "TEV_LOGSERVICE_ACCESSKEYSECRET", "secret" } };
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
                   logServiceEnvironment(logService.port()));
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

// A run of the "records" scenario against a log service on that port, ended by SIGTERM.
struct RecordsQuit
{
    int exitCode = -1;
    qint64 quitMs = 0; // from SIGTERM to the process's end
    qint64 engineMs = -1; // the windows' and the engine's own teardown, from the log
    QByteArray output;
    QByteArray log;
};

RecordsQuit quitWithQueuedRecords(const QString &home, const QString &runtime, const QString &data,
                                  quint16 logServicePort)
{
    {
        QSettings settings(data + "/TevConfig.ini", QSettings::IniFormat);
        settings.setValue("Main/LogLevel", "TRACE");
    }
    RecordsQuit quit;
    ProgramRun run(home, runtime, "records", logServiceEnvironment(logServicePort));
    if (!run.waitForLine("scenario: records queued")) {
        quit.output = run.output();
        return quit;
    }
    QElapsedTimer clock;
    clock.start();
    run.signal(SIGTERM);
    quit.exitCode = run.waitForExit();
    quit.quitMs = clock.elapsed();
    quit.output = run.output();
    QFile log(data + "/Browser.log");
    if (log.open(QIODevice::ReadOnly))
        quit.log = log.readAll();
    const QRegularExpressionMatch engine
        = QRegularExpression("engine shut down after\\s+(\\d+)").match(QString::fromUtf8(quit.log));
    if (engine.hasMatch())
        quit.engineMs = engine.captured(1).toLongLong();
    return quit;
}

TEST_F(PBrowserProgramRun, SigtermRetriesAFailedSendWithinTheQuitBudget)
{
    // 500 to the first post, then every post accepted.
    std::atomic<int> posts{ 0 };
    std::mutex mutex;
    QList<QByteArray> accepted;
    TestHttpServer logService;
    logService.setHandler([&](const TestHttpRequest &r) {
        if (posts++ == 0)
            return TestHttpReply::text(500, "InternalServerError", "text/plain");
        std::lock_guard<std::mutex> lock(mutex);
        accepted << decompressed(r);
        return TestHttpReply::text(200, "", "text/plain");
    });
    ASSERT_TRUE(logService.start());

    const RecordsQuit quit
        = quitWithQueuedRecords(m_home.path(), m_runtime.path(), m_data, logService.port());
    ASSERT_EQ(quit.exitCode, 0) << quit.output.toStdString();
    ASSERT_GE(quit.engineMs, 0) << quit.log.toStdString();
    EXPECT_LT(quit.quitMs, 3000 + quit.engineMs + 1000) << "3 s for the records plus teardown";
    EXPECT_GE(posts.load(), 2) << "the failed post was retried";
    std::lock_guard<std::mutex> lock(mutex);
    const QByteArray shipped = accepted.join();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(shipped.contains("queued-record-" + QByteArray::number(i))) << i;
    EXPECT_FALSE(quit.log.contains("usage records not all sent")) << quit.log.toStdString();
}

TEST_F(PBrowserProgramRun, SigtermWithAFailingLogServiceLogsTheRecordsLost)
{
    struct Case
    {
        const char *name;
        bool listening; // false: the connection is refused
    };
    for (const Case &c : { Case{ "answers 500", true }, Case{ "refuses the connection", false } }) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        const QString data = home.path() + "/.local/share/mendra/TEV";
        ASSERT_TRUE(QDir().mkpath(data));
        TestHttpServer logService;
        logService.setHandler([](const TestHttpRequest &) {
            return TestHttpReply::text(500, "InternalServerError", "text/plain");
        });
        ASSERT_TRUE(logService.start());
        const quint16 port = logService.port();
        if (!c.listening)
            logService.stop();

        const RecordsQuit quit = quitWithQueuedRecords(home.path(), m_runtime.path(), data, port);
        ASSERT_EQ(quit.exitCode, 0) << quit.output.toStdString();
        ASSERT_GE(quit.engineMs, 0) << quit.log.toStdString();
        EXPECT_LT(quit.quitMs, 3000 + quit.engineMs + 1000) << "3 s for the records plus teardown";
        if (c.listening) {
            EXPECT_GE(logService.requestCount(), 2) << "retried until the budget ended";
        }
        // The one batch of the three records, at level Error.
        const QRegularExpressionMatch line
            = QRegularExpression("^(\\S+) .*usage records not all sent within\\s+3000\\s+ms, "
                                 "batches of records given up:\\s+(\\d+)\\s*$",
                                 QRegularExpression::MultilineOption)
                  .match(QString::fromUtf8(quit.log));
        ASSERT_TRUE(line.hasMatch()) << quit.log.toStdString();
        EXPECT_EQ(line.captured(1), "ERROR");
        EXPECT_EQ(line.captured(2), "1");
    }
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
        ASSERT_TRUE(tevtest::waitUntil([&] {
            return QFileInfo::exists(m_data + "/CEF/Cookies")
                && QFileInfo::exists(m_data + "/CEF/Visited Links");
        })) << "the engine's storage has started";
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
    // Both starts get the same home and runtime folders, which is what lets the second meet the
    // first. The first must have hidden its window before the second begins, or there would be
    // nothing to show again.
    ProgramRun first(m_home.path(), m_runtime.path(), "hide");
    ASSERT_TRUE(first.waitForLine("scenario: hidden")) << first.output().toStdString();
    // The data folder exists but is empty of settings, so the program must start on its defaults
    // and not write the file by then.
    EXPECT_FALSE(QFile::exists(m_data + "/TevConfig.ini")) << "runs without a settings file";

    QElapsedTimer clock;
    clock.start();
    ProgramRun second(m_home.path(), m_runtime.path(), "");
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    EXPECT_LT(clock.elapsed(), 3000) << "ends before it loads the engine";
    // The start line belongs to a full start, and the second process has to end before it gets
    // that far.
    EXPECT_FALSE(second.output().contains("TevBroser start"));

    // The first process may react after the second has already ended, so its output is awaited
    // rather than read at once.
    ASSERT_TRUE(first.waitForLine("scenario: shown again")) << first.output().toStdString();
    EXPECT_TRUE(first.output().contains("applicationShouldHandleReopen 0"));
    // SIGINT is to end the program as cleanly as SIGTERM does, again with exit code 0.
    first.signal(SIGINT);
    EXPECT_EQ(first.waitForExit(), 0) << first.output().toStdString();
}

TEST_F(PBrowserProgramRun, CtrlQQuitsWithExitCodeZero)
{
    // The scenario presses the keys inside the program, so the test sends nothing and just waits
    // for the exit. The output is read afterwards, when it is complete.
    ProgramRun run(m_home.path(), m_runtime.path(), "ctrl-q");
    EXPECT_EQ(run.waitForExit(30000), 0) << run.output().toStdString();
    const QByteArray out = run.output();
    EXPECT_TRUE(out.contains("scenario: ctrl-q sent")) << out.toStdString();
    EXPECT_TRUE(out.contains("applicationWillTerminate \"Ctrl+Q\""));
    EXPECT_TRUE(out.contains("scenario: aboutToQuit fired"));
    // The key press first asks for the end, and the program then decides whether it may end; the
    // order of the two lines shows that Ctrl+Q does not skip the decision.
    EXPECT_LT(out.indexOf("tryToTerminateApplication"), out.indexOf("applicationShouldTerminate"));
}

struct Renderer
{
    qint64 pid;
    QByteArray started;
};

// The renderer processes a process started (its children running TevChromeProcess).
QList<Renderer> renderersOf(qint64 parent)
{
    QList<Renderer> found;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        const tevtest::ProcessStat stat = tevtest::processStat(pid);
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (stat.parent == parent && QFileInfo(exe).fileName() == "TevChromeProcess")
            found << Renderer{ pid, stat.started };
    }
    return found;
}

// Whether one of the process's threads is the file dialog's file-system reader.
bool showsFileDialog(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QFileInfoGather"))
            return true;
    }
    return false;
}

bool running(const Renderer &r)
{
    return tevtest::processRunning(r.pid, r.started);
}

TEST(PBrowserProgramEnd, NoRendererOutlivesTheProgram)
{
    TestHttpServer server;
    server.setReply("/Varlo/VarloWebSimple/Varlo.html", TestHttpReply::html(
        "<html><body><script>setTimeout(function() {"
        " VarloDeviceApi.selectFile('Choose a ticket', 'Text (*.txt)'); }, 0);</script>"
        "</body></html>"));
    ASSERT_TRUE(server.start());
    struct Case
    {
        const char *name;
        int signal;
        bool stopRenderer; // the dialog's renderer cannot see its channel close
    };
    const Case cases[] = {
        { "quit", SIGTERM, false },
        { "killed", SIGKILL, false },
        { "killed, renderer stopped", SIGKILL, true }, // only the kernel can end it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home, runtime;
        ASSERT_TRUE(home.isValid() && runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ProgramRun run(home.path(), runtime.path(), "",
                       { { "TEV_HOSTS_HOMEPAGE", server.baseUrl() } });
        const qint64 program = run.processId();
        // The home page's renderer waits in its open-file dialog.
        qint64 dialog = 0;
        ASSERT_TRUE(tevtest::waitUntil(
            [&] {
                for (const Renderer &r : renderersOf(program))
                    if (showsFileDialog(r.pid))
                        dialog = r.pid;
                return dialog != 0 || run.ended();
            },
            60000))
            << run.output().toStdString();
        ASSERT_NE(dialog, 0) << run.output().toStdString();
        const QList<Renderer> renderers = renderersOf(program);
        if (c.stopRenderer)
            ::kill(pid_t(dialog), SIGSTOP);

        run.signal(c.signal);
        const int code = run.waitForExit(20000);
        ASSERT_TRUE(run.ended());
        if (c.signal == SIGTERM) {
            EXPECT_EQ(code, 0) << run.output().toStdString();
            // It ended with its channel, in the dialog's event loop, and was not killed.
            EXPECT_FALSE(run.output().contains("were killed")) << run.output().toStdString();
        }
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        const bool allEnded = tevtest::waitUntil(
            [&] { return std::none_of(renderers.begin(), renderers.end(), running); }, 2000);
        EXPECT_TRUE(allEnded) << "renderers still running " << sinceEnd.elapsed()
                              << " ms after the program ended";
        // Nothing is left for the next case.
        for (const Renderer &r : renderers) {
            if (running(r))
                ::kill(pid_t(r.pid), SIGKILL);
        }
    }
}

} // namespace
