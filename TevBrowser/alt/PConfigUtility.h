#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

// Read and write access to the group BaseInfo of the per-user settings file "TevConfig.ini"
// (application data folder), through a path computed once per process. Every call takes the
// mutex for its whole run, so callers on several threads never race on the cached path.
class PConfigUtility : public QObject
{
    Q_OBJECT
public:
    explicit PConfigUtility(QObject *parent = nullptr);
    ~PConfigUtility() override;

    static QString KEY_BASEINFO_TAG; // "Tag": region code "cn", "sg" or "ru"
    static QString KEY_BASEINFO_WAREHOUSEID; // "WarehouseId"
    static QString KEY_BASEINFO_SMART_SWITCH; // "smartSwitch"

    static QString CONFIG_FILEPATH;
    static QMutex filePathMutex;

    // Fills CONFIG_FILEPATH when it is empty; always true.
    static bool getConfigFilePath();
    // The value stored under "/BaseInfo/" + key; a null QVariant when there is none.
    static QVariant getBaseInfoConfigValue(QString key);
    // Stores value under "/BaseInfo/" + key (written when the call returns); false, and nothing
    // stored, when the file exists but cannot be read.
    static bool setBaseInfoConfigValue(QString key, QVariant value);

private:
    static void fillConfigFilePath();
};
