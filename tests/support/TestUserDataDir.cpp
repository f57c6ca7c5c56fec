/*
 * Saves the home and XDG environment variables, points them at subfolders of a temporary folder
 * and puts them back on destruction. The environment belongs to the whole process, so lifetimes of
 * two objects should nest.
 */
#include "TestUserDataDir.h"

#include <QDir>
#include <QStandardPaths>

namespace tevtest {

namespace {
const char *const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_RUNTIME_DIR"};
}

TestUserDataDir::TestUserDataDir()
{
    for (const char *name : kVariables) {
        // qgetenv returns an empty value for an unset variable as well, so this flag decides
        // between restoring and unsetting.
        m_wasSet[name] = qEnvironmentVariableIsSet(name);
        m_saved[name] = qgetenv(name);
    }
    // The values are saved before this return, so the destructor can restore them in either case.
    if (!m_dir.isValid())
        return;
    QDir root(m_dir.path());
    for (const char *sub : {"home", "data", "config", "cache", "runtime"})
        root.mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime folder accessible to its owner only.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
}

TestUserDataDir::~TestUserDataDir()
{
    for (const char *name : kVariables) {
        if (m_wasSet.value(name))
            qputenv(name, m_saved.value(name));
        else
            qunsetenv(name);
    }
}

QString TestUserDataDir::appDataPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace tevtest
