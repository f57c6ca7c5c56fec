// Test program of the engine layer: prepares the engine before the QApplication, starts it once
// for all tests, and shuts it down at the end.

#include "EngineTestSupport.h"
#include "TestUserDataDir.h"

#include <QApplication>
#include <QDir>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace enginetest {
CefRefPtr<CefApp> testApp();
QString g_cachePath;
int g_debugPort = 0;
} // namespace enginetest

static int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
} // namespace enginetest

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir home;
    CefPrepareEngine(enginetest::testApp());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    enginetest::g_cachePath = QDir(home.path()).filePath(QStringLiteral("engine-cache"));
    enginetest::g_debugPort = freePort();
    CefSettings settings = enginetest::testSettings(enginetest::g_cachePath);
    settings.remote_debugging_port = enginetest::g_debugPort;
    if (!CefInitialize(CefMainArgs(argc, argv), settings, enginetest::testApp(), nullptr)) {
        fprintf(stderr, "the engine does not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    CefShutdown();
    return result;
}
