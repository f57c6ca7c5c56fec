#include "PDeviceProperties.h"

#include "PDeviceUtil.h"

#include <QJsonObject>

PDeviceProperties::PDeviceProperties() : QObject(nullptr)
{
    refresh();
}

PDeviceProperties *PDeviceProperties::instance()
{
    static PDeviceProperties ins;
    return &ins;
}

void PDeviceProperties::refresh()
{
    const QJsonObject found = PDeviceUtil::getDevicePropertiesObject();
    const QPair<const char *, QString PDeviceProperties::*> keys[] = {
        { "ip", &PDeviceProperties::m_localIp },
        { "mac", &PDeviceProperties::m_mac },
        { "UDID", &PDeviceProperties::m_udid },
        { "country", &PDeviceProperties::m_country },
        { "hostname", &PDeviceProperties::m_hostName },
        { "externalIp", &PDeviceProperties::m_externalIp },
        { "warehouseId", &PDeviceProperties::m_warehouseId },
        { "warehouseCode", &PDeviceProperties::m_warehouseCode },
        { "warehouseName", &PDeviceProperties::m_warehouseName },
    };
    QWriteLocker locker(&m_lock);
    for (const auto &key : keys) {
        const QString name = QString::fromLatin1(key.first);
        if (found.contains(name))
            this->*key.second = found.value(name).toString();
    }
}

QString PDeviceProperties::read(QString PDeviceProperties::*member) const
{
    QReadLocker locker(&m_lock);
    return this->*member;
}

QString PDeviceProperties::getLocalIp() const
{
    return read(&PDeviceProperties::m_localIp);
}

QString PDeviceProperties::getMac() const
{
    return read(&PDeviceProperties::m_mac);
}

QString PDeviceProperties::getUdid() const
{
    return read(&PDeviceProperties::m_udid);
}

QString PDeviceProperties::getCountry() const
{
    return read(&PDeviceProperties::m_country);
}

QString PDeviceProperties::getHostName() const
{
    return read(&PDeviceProperties::m_hostName);
}

QString PDeviceProperties::getExternalIp() const
{
    return read(&PDeviceProperties::m_externalIp);
}

QString PDeviceProperties::getWarehouseId() const
{
    return read(&PDeviceProperties::m_warehouseId);
}

QString PDeviceProperties::getWarehouseCode() const
{
    return read(&PDeviceProperties::m_warehouseCode);
}

QString PDeviceProperties::getWarehouseName() const
{
    return read(&PDeviceProperties::m_warehouseName);
}
