// Main of the alt test programs. Per-user data (settings, engine cache, "snapshot.png",
// "log.txt") goes to a temporary home and working folder; the warehouse system (device
// registration, the warehouse lookup) is a local test server (AltTestEnv.h). The program with
// the engine prepares it before the application exists and stops it after the tests; its
// renderer is the real TevChromeProcess, linked beside the program by the build.
#include "AltTestEnv.h"
#include "../BrowserTestMain.h"
#include "PEnvUtil.h"
#include "TestUserDataDir.h"

#include <QDir>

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
    return tevtest::runBrowserTests(argc, argv);
}
