// Test program of the engine layer: prepares the engine before the QApplication, starts it once
// for all tests, and shuts it down at the end.

#include "EngineTestSupport.h"
#include "TestUserDataDir.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace enginetest {
CefRefPtr<CefApp> testApp();
QString g_cachePath;
} // namespace enginetest

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir home;
    CefPrepareEngine(enginetest::testApp());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    enginetest::g_cachePath = QDir(home.path()).filePath(QStringLiteral("engine-cache"));
    if (!CefInitialize(CefMainArgs(argc, argv), enginetest::testSettings(enginetest::g_cachePath),
                       enginetest::testApp(), nullptr)) {
        fprintf(stderr, "the engine does not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    CefShutdown();
    return result;
}
