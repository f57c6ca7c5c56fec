// Main of the shell test programs. Per-user data (settings, engine cache, "snapshot.png") goes to
// a temporary home. The program with the engine (tevbrowser_shell_chromium_test) prepares it
// before the application exists and stops it after the tests; its renderer is the real
// TevChromeProcess, linked beside the program by the build. The warehouse system is a local test
// server (ShellTestEnv.h), so no test reaches a real host.
#include "CCefManager.h"
#include "PEnvUtil.h"
#include "ShellTestEnv.h"
#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

namespace shelltest {

tevtest::TestHttpServer &warehouseServer()
{
    static tevtest::TestHttpServer server;
    return server;
}

} // namespace shelltest

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
    if (!shelltest::warehouseServer().start())
        return 1;
    qputenv("TEV_SERVERS_VARLOHOSTDAILY", shelltest::warehouseServer().hostPort().toUtf8());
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
