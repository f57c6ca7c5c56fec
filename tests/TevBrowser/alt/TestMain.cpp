// Main of the alt test programs. Per-user data (settings, engine cache, "snapshot.png",
// "log.txt") goes to a temporary home and working folder; the warehouse system (device
// registration, the warehouse lookup) is a local test server (AltTestEnv.h). The program with
// the engine prepares it before the application exists and stops it after the tests; its
// renderer is the real TevChromeProcess, linked beside the program by the build.
#include "AltTestEnv.h"
#include "CCefManager.h"
#include "PEnvUtil.h"
#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

namespace alttest {

tevtest::TestHttpServer &warehouseServer()
{
    static tevtest::TestHttpServer server;
    return server;
}

} // namespace alttest

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
    if (!userData.isValid() || !alttest::warehouseServer().start())
        return 1;
    QDir::setCurrent(userData.path());
    qputenv("TEV_SERVERS_VARLOHOSTDAILY", alttest::warehouseServer().hostPort().toUtf8());
    PEnvUtil::setEnv(QStringLiteral("daily"));
    const bool engine = argc > 0 && QByteArray(argv[0]).contains("chromium");
    if (engine && !CefPrepareEngine())
        return 1;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TEV"));
    app.setOrganizationName(QStringLiteral("mendra"));
    if (engine)
        CCefManager::getInstance()->SetMainArgs(argc, argv);

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (engine) {
        // Browser windows the engine released are deleted later: let that happen before the
        // engine goes away with the application.
        CefShutdown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return rc;
}
