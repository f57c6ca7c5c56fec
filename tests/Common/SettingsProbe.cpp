// Reads one installation setting in a process of its own, for PInstallSettingsTest:
//
//     common_settings_probe [--as-nobody] <key>
//
// The settings file is the one TEV_SETTINGS_FILE names. --as-nobody: when run as root, the probe
// first drops to the user "nobody" (a root process reads any file whatever its permissions).
// The key is read three times: twice before the log exists and once after
// PSettingsFile::startLogging(). Standard output: "value: <text>" after every read and
// "log: <line>" for every line the log receives; standard error: what the reads report there.
#include "PInstallSettings.h"
#include "PSettingsFile.h"
#include "ProbeOutput.h"
#include "QsLog.h"
#include "QsLogDest.h"

#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

bool dropToNobody()
{
    if (::geteuid() != 0)
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0
        && ::geteuid() == uid;
}

} // namespace

int main(int argc, char **argv)
{
    int next = 1;
    if (next < argc && std::strcmp(argv[next], "--as-nobody") == 0) {
        ++next;
        if (!dropToNobody()) {
            std::perror("common_settings_probe: cannot become nobody");
            return 2;
        }
    }
    if (next >= argc)
        return 2;
    const QString key = QString::fromLocal8Bit(argv[next]);
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Error);
    QsLogging::Logger::instance().addDestination(
        QsLogging::DestinationFactory::MakeFunctorDestination(toLog));
    printLine(QStringLiteral("value: ") + PInstallSettings::value(key));
    printLine(QStringLiteral("value: ") + PInstallSettings::value(key));
    PSettingsFile::startLogging();
    printLine(QStringLiteral("value: ") + PInstallSettings::value(key));
    return 0;
}
