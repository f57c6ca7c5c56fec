// Test program of the browser host: real engine, pages from local test servers.
#include "CCefManager.h"
#include "HostTestSupport.h"
#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Per-user data (engine cache, settings) in a temporary home; a non-Chinese locale; the
    // warehouse cookie domain served by the test pages (app.tev.localhost is a loopback name).
    tevtest::TestUserDataDir userData;
    qputenv("LC_ALL", "en_US.UTF-8");
    qputenv("TEV_WEB_COOKIEDOMAIN", ".tev.localhost");
    qputenv("TEV_SETTINGS_FILE", QByteArray(userData.path().toUtf8() + "/no-install.ini"));

    if (!CefPrepareEngine())
        return 1;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TEV"));
    app.setOrganizationName(QStringLiteral("mendra"));
    CCefManager::getInstance()->SetMainArgs(argc, argv);
    hosttest::installRecordCapture();

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Browser windows the engine released are deleted later: let that happen before the
    // engine goes away with the application.
    CefShutdown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return rc;
}
