// The program as it runs: its child processes' environment seen by a real renderer, Ctrl+Q in
// a page, and the whole program started as a child process (this binary with
// "--tev-run-program", see TestMain.cpp): quit through SIGTERM with queued usage records, a
// second start, Ctrl+Q.
#include "CCefManager.h"
#include "PDeviceProperties.h"
#include "PEnvUtil.h"
#include "PQuitShortcut.h"
#include "PStartup.h"
#include "PTevCefView.h"
#include "ProgramRun.h"

#include "EventWait.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <limits>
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
