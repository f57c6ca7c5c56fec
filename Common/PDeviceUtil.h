#pragma once

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

// The warehouse lookup (which warehouse this device is bound to on the warehouse system server)
// and the device-information map handed to pages. Static operations only.
class PDeviceUtil : public QObject
{
    Q_OBJECT
public:
    // Reply body of the lookup request, whatever its outcome.
    static QString getWarehouseInfo();
    // The lookup request's URL for a device identifier (standard form), percent-encoded.
    static QString warehouseInfoUrl(const QString &yoma);
    // "warehouseId", "warehouseName", "UDID", "hostname", "ip"; empty when the lookup failed.
    static QMap<QString, QVariant> getWarehouseInfoStruct();
    // The record above as compact JSON; empty when the lookup failed.
    static QString getDeviceProperties();
    // The record as a JSON object; a second lookup when the first gave no warehouse.
    static QJsonObject getDevicePropertiesObject();

    // {"deviceInfo": {...ten texts...}}; values other than "country" and "localIp" are taken
    // once per process.
    static QMap<QString, QVariant> getDeviceInfoStruct();
    // The map above as compact JSON ("{}" when it gives no document).
    static QString getDeviceInfo();
};
