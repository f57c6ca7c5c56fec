#include "PExternalTool.h"

#include "PInstallSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace PExternalTool {

namespace {
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}
} // namespace

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString resolve(const QString &nameOrPath, const QStringList &firstDirs)
{
    if (nameOrPath.isEmpty())
        return QString();
    if (QDir::isAbsolutePath(nameOrPath))
        return isExecutableFile(nameOrPath) ? QDir::cleanPath(nameOrPath) : QString();
    if (nameOrPath.contains(QLatin1Char('/'))) {
        const QString path = QDir(programFolder()).absoluteFilePath(nameOrPath);
        return isExecutableFile(path) ? QDir::cleanPath(path) : QString();
    }
    if (!firstDirs.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(nameOrPath, firstDirs);
        if (!found.isEmpty())
            return found;
    }
    return QStandardPaths::findExecutable(nameOrPath);
}

QString fromSetting(const char *key, const QString &defaultName, const QStringList &firstDirs)
{
    QString value = PInstallSettings::value(QString::fromLatin1(key)).trimmed();
    if (value.isEmpty())
        value = defaultName;
    return resolve(value, firstDirs);
}

} // namespace PExternalTool
