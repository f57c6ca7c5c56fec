#include "PScreenSnapshot.h"

#include "PPrivateFiles.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

namespace PScreenSnapshot {

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/snapshot.png");
}

bool save()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QPixmap picture = screen->grabWindow(0, 0, 0, -1, -1);
    if (picture.isNull()
        || !PPrivateFiles::makeFolder(
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)))
        return false;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !picture.save(&file, "PNG")
        // commit() ignores a failure of its own last flush: a full disk would replace the old
        // picture with an empty file.
        || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace PScreenSnapshot
