// Main of the shell test programs. Per-user data (settings, engine cache, "snapshot.png") goes to
// a temporary home. The program with the engine (tevbrowser_shell_chromium_test) prepares it
// before the application exists and stops it after the tests; its renderer is the real
// TevChromeProcess, linked beside the program by the build. The warehouse system is a local test
// server (ShellTestEnv.h), so no test reaches a real host.
#include "../BrowserTestMain.h"
#include "PEnvUtil.h"
#include "ShellTestEnv.h"
#include "TestUserDataDir.h"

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
    return tevtest::runBrowserTests(argc, argv);
}
