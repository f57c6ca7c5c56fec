// Main of the status test programs. Per-user data goes to a temporary home. The program with the
// engine (its name holds "chromium") prepares the engine before the application exists and
// stops it after the tests.
#include "CCefManager.h"
#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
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
