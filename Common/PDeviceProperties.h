#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>

// Process-wide device properties, filled by the warehouse lookup when first used.
class PDeviceProperties : public QObject
{
    Q_OBJECT
public slots:
    QString getLocalIp() const;
    QString getMac() const;
    QString getUdid() const;
    QString getCountry() const;
    QString getHostName() const;
    QString getExternalIp() const;
    QString getWarehouseId() const;
    QString getWarehouseCode() const;
    QString getWarehouseName() const;
    // Runs the lookup again and overwrites the properties it finds.
    void refresh();
    // The single instance; the first call blocks for the lookup.
    static PDeviceProperties *instance();

private:
    PDeviceProperties();

    QString read(QString PDeviceProperties::*member) const;

    mutable QReadWriteLock m_lock;
    QString m_localIp;
    QString m_mac;
    QString m_udid;
    QString m_country;
    QString m_hostName;
    QString m_externalIp;
    QString m_warehouseId;
    QString m_warehouseCode;
    QString m_warehouseName;
};
