/*
 * Reads and writes single settings of one group in the per-user settings file. Both accessors lock
 * the mutex, fill the shared path on first use and then go through PSettingsFile, so the path is
 * worked out under the lock.
 */
#include "PConfigUtility.h"

#include "PPrivateFiles.h"
#include "PSettingsFile.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

QString PConfigUtility::KEY_BASEINFO_TAG = QStringLiteral("Tag");
QString PConfigUtility::KEY_BASEINFO_WAREHOUSEID = QStringLiteral("WarehouseId");
QString PConfigUtility::KEY_BASEINFO_SMART_SWITCH = QStringLiteral("smartSwitch");
QString PConfigUtility::CONFIG_FILEPATH;
QMutex PConfigUtility::filePathMutex;

PConfigUtility::PConfigUtility(QObject *parent) : QObject(parent) { }

PConfigUtility::~PConfigUtility() = default;

// The caller must hold filePathMutex. It is not locked here, because the mutex is not recursive
// and a second lock would hang.
void PConfigUtility::fillConfigFilePath()
{
    if (CONFIG_FILEPATH.isEmpty())
        CONFIG_FILEPATH = QStandardPaths::writableLocation(QStandardPaths::DataLocation)
            + QStringLiteral("/TevConfig.ini");
}

bool PConfigUtility::getConfigFilePath()
{
    QMutexLocker locker(&filePathMutex);
    fillConfigFilePath();
    return true;
}

QVariant PConfigUtility::getBaseInfoConfigValue(QString key)
{
    QMutexLocker locker(&filePathMutex);
    fillConfigFilePath();
    return PSettingsFile::value(CONFIG_FILEPATH, QStringLiteral("/BaseInfo/") + key);
}

bool PConfigUtility::setBaseInfoConfigValue(QString key, QVariant value)
{
    QMutexLocker locker(&filePathMutex);
    fillConfigFilePath();
    // A file prepared outside the program keeps its mode; one the program creates is 0600.
    const bool existed = QFileInfo::exists(CONFIG_FILEPATH);
    PPrivateFiles::makeFolder(QFileInfo(CONFIG_FILEPATH).path());
    {
        // The block destroys the settings object before the file mode is changed. A null result
        // returns before anything is stored.
        const std::unique_ptr<QSettings> settings = PSettingsFile::openForWriting(CONFIG_FILEPATH);
        if (!settings)
            return false;
        settings->setValue(QStringLiteral("/BaseInfo/") + key, value);
        settings->sync();
    }
    if (!existed)
        PPrivateFiles::restrictFile(CONFIG_FILEPATH);
    return true;
}
