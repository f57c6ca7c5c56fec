#pragma once

// The gtest run shared by the test mains of the main program's folders: a QApplication named
// like the program; a program whose name holds "chromium" prepares the engine before the
// application exists and stops it after the tests. Per-folder set-up (temporary home, local
// servers, environment) is done by the caller before.
#include "CCefManager.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>

#include <gtest/gtest.h>

namespace tevtest {

inline int runBrowserTests(int argc, char **argv)
{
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

} // namespace tevtest
