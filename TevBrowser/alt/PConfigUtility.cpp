#include "PConfigUtility.h"

#include "PSettingsFile.h"

#include <QMutexLocker>
#include <QStandardPaths>

QString PConfigUtility::KEY_BASEINFO_TAG = QStringLiteral("Tag");
QString PConfigUtility::KEY_BASEINFO_WAREHOUSEID = QStringLiteral("WarehouseId");
QString PConfigUtility::KEY_BASEINFO_SMART_SWITCH = QStringLiteral("smartSwitch");
QString PConfigUtility::CONFIG_FILEPATH;
QMutex PConfigUtility::filePathMutex;

PConfigUtility::PConfigUtility(QObject *parent) : QObject(parent) { }

PConfigUtility::~PConfigUtility() = default;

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
    const std::unique_ptr<QSettings> settings = PSettingsFile::openForWriting(CONFIG_FILEPATH);
    if (!settings)
        return false;
    settings->setValue(QStringLiteral("/BaseInfo/") + key, value);
    return true;
}
