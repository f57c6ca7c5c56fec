#include "CCefManager.h"
#include "CCefSetting.h"
#include "HostTestSupport.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include "include/tev_engine.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include <gtest/gtest.h>

using hosttest::HostWindow;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

QString str(const CefString &text)
{
    return text.toQString();
}

class EngineLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        server.setReply("/page", TestHttpReply::html("<html><title>page</title>ok</html>"));
    }
    void TearDown() override { EXPECT_TRUE(hosttest::waitForEngineStop()); }

    TestHttpServer server;
};

} // namespace

TEST_F(EngineLifetime, CountCycleStartsAndStopsTheEngineEachTime)
{
    CCefManager *manager = CCefManager::getInstance();
    ASSERT_EQ(manager->browserRefCount(), 0);
    ASSERT_FALSE(manager->browserApp());

    HostWindow host;
    PTevCefView *first = host.addView(server.url("/page"));
    EXPECT_EQ(manager->browserRefCount(), 1);
    CefRefPtr<QCefViewBrowserApp> firstApp = manager->browserApp();
    ASSERT_TRUE(firstApp);
    EXPECT_TRUE(tevcef::isRunning());
    EXPECT_EQ(tevcef::currentApp().get(), static_cast<CefApp *>(firstApp.get()));

    PTevCefView *second = host.addView(server.url("/page"));
    EXPECT_EQ(manager->browserRefCount(), 2);
    EXPECT_EQ(manager->browserApp().get(), firstApp.get()) << "a second window starts nothing";

    QSignalSpy loaded(second, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loaded.count() > 0; }));

    delete first;
    EXPECT_EQ(manager->browserRefCount(), 1);
    EXPECT_EQ(manager->browserApp().get(), firstApp.get());
    delete second;
    EXPECT_EQ(manager->browserRefCount(), 0);
    ASSERT_TRUE(hosttest::waitForEngineStop());
    EXPECT_FALSE(tevcef::isRunning());
    EXPECT_EQ(manager->openBrowserCount(), 0) << "the engine stops after the last browser closed";

    // A new first window starts the engine again with a new application object, and pages load.
    PTevCefView *third = host.addView(server.url("/page"));
    EXPECT_EQ(manager->browserRefCount(), 1);
    ASSERT_TRUE(manager->browserApp());
    EXPECT_NE(manager->browserApp().get(), firstApp.get());
    EXPECT_TRUE(tevcef::isRunning());
    QSignalSpy titles(third, SIGNAL(titleChanged(QString)));
    EXPECT_TRUE(hosttest::waitForLast(titles, QStringLiteral("page")));
    delete third;
}

TEST_F(EngineLifetime, SettingsOfTheEngineStart)
{
    HostWindow host;
    PTevCefView *view = host.addView(server.url("/page"));
    const CefSettings &settings = CCefManager::getInstance()->settings();

    const QString dataFolder = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    EXPECT_EQ(str(settings.cache_path), dataFolder + QDir::separator() + QStringLiteral("CEF"));
    EXPECT_EQ(str(settings.log_file),
              dataFolder + QDir::separator() + QStringLiteral("TevChrome.log"));
    EXPECT_TRUE(QFileInfo(dataFolder).isDir());
    EXPECT_TRUE(str(settings.locale).isEmpty()) << "the tests run with a non-Chinese locale";
    EXPECT_TRUE(str(settings.user_agent).isEmpty());
    EXPECT_EQ(settings.no_sandbox, 1);
    EXPECT_EQ(settings.remote_debugging_port, 0) << "remote debugging is off by default";
    EXPECT_EQ(static_cast<int>(settings.log_severity), 99);
    EXPECT_TRUE(str(settings.browser_subprocess_path).isEmpty());

    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loaded.count() > 0; }));
    // The engine keeps no log with severity 99.
    EXPECT_FALSE(QFileInfo::exists(QDir::fromNativeSeparators(str(settings.log_file))));
    delete view;
}

// Remote debugging is off unless the installation settings give a port. (The engine layer reads
// the port once per process, at its first start: later starts only show in the settings.)
TEST_F(EngineLifetime, RemoteDebuggingOnlyWhenTheSettingsAskForIt)
{
    {
        HostWindow host;
        PTevCefView *view = host.addView(server.url("/page"));
        QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
        ASSERT_TRUE(hosttest::waitUntil([&]() { return loaded.count() > 0; }));
        EXPECT_EQ(CCefManager::getInstance()->settings().remote_debugging_port, 0);
        EXPECT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING"));
        delete view;
    }
    ASSERT_TRUE(hosttest::waitForEngineStop());

    const struct
    {
        const char *value;
        int port;
    } cases[] = { { "9090", 9090 }, { "0", 0 }, { "70000", 0 }, { "port", 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        tevtest::ScopedEnv port("TEV_ENGINE_REMOTEDEBUGGINGPORT", c.value);
        HostWindow host;
        PTevCefView *view = host.addView(server.url("/page"));
        QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
        ASSERT_TRUE(hosttest::waitUntil([&]() { return loaded.count() > 0; }));
        EXPECT_EQ(CCefManager::getInstance()->settings().remote_debugging_port, c.port);
        delete view;
        ASSERT_TRUE(hosttest::waitForEngineStop());
    }
}

TEST_F(EngineLifetime, ReleaseCefShutsDownWithoutChangingTheCount)
{
    HostWindow host;
    PTevCefView *view = host.addView(server.url("/page"));
    CCefManager *manager = CCefManager::getInstance();
    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return loaded.count() > 0; }));

    manager->releaseCef();
    EXPECT_FALSE(tevcef::isRunning());
    EXPECT_EQ(manager->browserRefCount(), 1);
    EXPECT_TRUE(manager->browserApp());
    // The later last release shuts down a second time, harmlessly.
    delete view;
    EXPECT_TRUE(hosttest::waitForEngineStop());
}
