/*
 * Looks up the warehouse of this device and builds the device records from it. The lookup is a
 * chain: a URL made from the device identifier, a GET through PCurl, checks on the JSON reply, and
 * a record completed with local values; a reply that fails a check becomes an empty map.
 * PDeviceProperties::refresh() starts this chain through getDevicePropertiesObject().
 * getDeviceInfoStruct() goes the other way and reads the warehouse from PDeviceProperties, so the
 * lookup must not call it.
 */
#include "PDeviceUtil.h"

#include "PCurl.h"
#include "PDeviceProperties.h"
#include "PEnvUtil.h"
#include "PJsonUtil.h"
#include "PUtil.h"
#include "PYomaHelper.h"

#include <QDebug>
#include <QJsonDocument>
#include <QLocale>
#include <QSysInfo>
#include <QUrl>

namespace {

// Comes from the locale settings of the system, not from the warehouse reply.
QString systemCountry()
{
    return QLocale::countryToString(QLocale::system().country());
}

} // namespace

QString PDeviceUtil::warehouseInfoUrl(const QString &yoma)
{
    // Encoding keeps reserved characters inside the parameter: "a+b/c" becomes "a%2Bb%2Fc". The
    // encoded text is pure ASCII, so fromLatin1 loses nothing.
    return PEnvUtil::getVarloUrl() + QStringLiteral("/warehouse/warehouseInfo?yoma=")
        + QString::fromLatin1(QUrl::toPercentEncoding(yoma));
}

QString PDeviceUtil::getWarehouseInfo()
{
    const QString url = warehouseInfoUrl(PYomaHelper::instance()->getYoma());
    qDebug() << "getWarehouseInfo" << url;
    // Without a configured server host the request cannot succeed; do not wait for it.
    if (QUrl(url).host().isEmpty()) {
        qDebug() << url << " getWarehouseInfo skipped, no warehouse server host configured";
        return QString();
    }

    PCurl curl;
    QString reply;
    // Blocks for at most about 2 seconds. An HTTP error status still gives CURLE_OK, so the
    // reply's content has to be checked by the caller.
    const CURLcode res = curl.get(url, reply, 2);
    if (res != CURLE_OK)
        qDebug() << url << " getWarehouseInfo failed, " << reply << res;
    else
        qDebug() << url << " getWarehouseInfo success, " << reply;
    return reply;
}

QMap<QString, QVariant> PDeviceUtil::getWarehouseInfoStruct()
{
    bool ok = false;
    const QJsonObject reply = PJsonUtil::getJsonObj(getWarehouseInfo(), &ok);
    if (!ok)
        return {};
    const QJsonValue success = reply.value(QStringLiteral("success"));
    // Only a JSON true passes; the text "true" or the number 1 ends the lookup with an empty map.
    if (!success.isBool() || !success.toBool())
        return {};
    if (!reply.contains(QStringLiteral("data")))
        return {};
    // If "data" is not an object, toObject() gives an empty one, which the next check rejects.
    const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    if (!data.contains(QStringLiteral("warehouseId"))
        || !data.contains(QStringLiteral("warehouseName")))
        return {};

    QMap<QString, QVariant> record;
    // toString() gives an empty text for a value that is not a string: an id sent as the number 12
    // becomes "". getDevicePropertiesObject() then treats the record as incomplete.
    record.insert(QStringLiteral("warehouseId"),
                  data.value(QStringLiteral("warehouseId")).toString());
    record.insert(QStringLiteral("warehouseName"),
                  data.value(QStringLiteral("warehouseName")).toString());
    // The keys must match those in PDeviceProperties::refresh() exactly, including upper and lower
    // case.
    record.insert(QStringLiteral("UDID"), PYomaHelper::instance()->getYomaUrlEncoding());
    record.insert(QStringLiteral("hostname"), QSysInfo::machineHostName());
    record.insert(QStringLiteral("ip"), PUtil::instance()->getLocalHostIP());
    return record;
}

QString PDeviceUtil::getDeviceProperties()
{
    const QMap<QString, QVariant> record = getWarehouseInfoStruct();
    if (record.isEmpty())
        return QString();
    const QString text = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariant(record)).toJson(QJsonDocument::Compact));
    qDebug() << text;
    return text;
}

QJsonObject PDeviceUtil::getDevicePropertiesObject()
{
    bool ok = false;
    const QJsonObject first = PJsonUtil::getJsonObj(getDeviceProperties(), &ok);
    // Both texts must be non-empty, otherwise the whole request is repeated once.
    if (ok && !first.value(QStringLiteral("warehouseId")).toString().isEmpty()
        && !first.value(QStringLiteral("warehouseName")).toString().isEmpty())
        return first;
    // The second result is returned unchecked and may be an empty object, for which refresh()
    // changes nothing.
    return QJsonObject::fromVariantMap(getWarehouseInfoStruct());
}

QMap<QString, QVariant> PDeviceUtil::getDeviceInfoStruct()
{
    // Function-local statics are initialised by the first call, safely even with several threads;
    // later changes of the environment are not seen.
    static const QString tevVersion = PUtil::instance()->getEnv(QStringLiteral("TEV_VERSION"));
    static const QString yoma = PUtil::instance()->getEnv(QStringLiteral("YOMA"));
    static const QString yomaUrl = PUtil::instance()->getEnv(QStringLiteral("YOMA_URL"));
    static const QString browserVersion
        = PUtil::instance()->getEnv(QStringLiteral("BROWSER_VERSION"));
    // If nothing has created the instance yet, this call runs the lookup and blocks for it.
    static const QString warehouseId = PDeviceProperties::instance()->getWarehouseId();
    static const QString warehouseName = PDeviceProperties::instance()->getWarehouseName();
    static const QString hostName = QSysInfo::machineHostName();
    static const QString arch = QSysInfo::currentCpuArchitecture();
    static const QString osVersion = QSysInfo::productType() + QLatin1Char(' ')
        + QSysInfo::productVersion() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    Q_UNUSED(yomaUrl)

    QMap<QString, QVariant> inner;
    inner.insert(QStringLiteral("tevVersion"), tevVersion);
    inner.insert(QStringLiteral("yoma"), yoma);
    inner.insert(QStringLiteral("browserVersion"), browserVersion);
    inner.insert(QStringLiteral("warehouseId"), warehouseId);
    inner.insert(QStringLiteral("hostName"), hostName);
    inner.insert(QStringLiteral("arch"), arch);
    inner.insert(QStringLiteral("osVersion"), osVersion);
    inner.insert(QStringLiteral("warehouseName"), warehouseName);
    // Country and local address are read on every call, so a change while the program runs shows
    // up.
    inner.insert(QStringLiteral("country"), systemCountry());
    inner.insert(QStringLiteral("localIp"), PUtil::instance()->getLocalHostIP());

    QMap<QString, QVariant> outer;
    outer.insert(QStringLiteral("deviceInfo"), inner);
    return outer;
}

QString PDeviceUtil::getDeviceInfo()
{
    QString text = QStringLiteral("{}");
    const QJsonDocument doc = QJsonDocument::fromVariant(QVariant(getDeviceInfoStruct()));
    // A null document would give an empty text; keeping "{}" leaves the result valid JSON.
    if (!doc.isNull())
        text = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
    qDebug() << text;
    return text;
}
