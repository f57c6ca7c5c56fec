#include "PKruLogger.h"

#include "PDeviceProperties.h"
#include "PUtil.h"
#include "PYomaHelper.h"
#include "QsLog.h"
#include "log_producer_binding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMutex>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QThread>

#include <atomic>
#include <cstring>
#include <vector>

QString PKruLogger::warehouseId;
QString PKruLogger::warehouseName;

namespace {

QMutex fallbackLock; // guards PKruLogger::warehouseId and warehouseName

// Null selects the real producer. Atomic because put() may read it on one thread while
// setPostFunction() writes it on another.
std::atomic<PKruLogger::PostFunction> postFunction{ nullptr };

// countryToString() gives the English name whatever the user's language, which lets logRegion()
// compare it with "China".
QString systemCountry()
{
    return QLocale::countryToString(QLocale::system().country());
}

// Linux reports an all-zero address for interfaces that have none (loopback).
bool hasHardwareAddress(const QString &address)
{
    return !address.isEmpty() && address != QLatin1String("00:00:00:00:00:00");
}

QString allHardwareAddresses()
{
    QStringList addresses;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        qDebug() << "Device: " << iface.name();
        qDebug() << "HardwareAddress: " << iface.hardwareAddress();
        if (hasHardwareAddress(iface.hardwareAddress()))
            addresses << iface.hardwareAddress();
    }
    return PKruLogger::hardwareAddressText(addresses);
}

// fallback is taken by reference so that the shared string is first read, and copied into the
// return value, while the lock is held. Passed by value, it would be copied before the lock.
QString orFallback(const QString &value, const QString &fallback)
{
    if (!value.isEmpty())
        return value;
    QMutexLocker locker(&fallbackLock);
    return fallback;
}

} // namespace

void PKruLogger::logRegion()
{
    const bool china = systemCountry() == QLatin1String("China");
    QLOG_ERROR() << "[" << QThread::currentThreadId() << "] "
                 << (china ? "PKru is in China" : "PKru is OverSea");
}

void PKruLogger::init()
{
    logRegion();
    const int res = log_producer_init();
    if (res != 0) {
        QLOG_ERROR() << "log producer start failed, code " << res
                     << ", usage records will not be sent";
    }
}

void PKruLogger::deinit()
{
    log_producer_deinit();
}

int PKruLogger::deinit(int timeoutMs)
{
    return log_producer_deinit_within(timeoutMs);
}

// For "C:\a\run.exe" b is 4 and d is 8, so mid(5, 3) gives "run". In "C:\a.b\run" the dot lies
// before the backslash, the length is -3 and "run" is kept whole.
QString PKruLogger::processName(const QString &programPath)
{
    const int b = programPath.lastIndexOf(QLatin1Char('\\'));
    const int d = programPath.lastIndexOf(QLatin1Char('.'));
    return programPath.mid(b + 1, d - b - 1); // a negative length runs to the end
}

// Five addresses of 17 characters make 89 with their commas and stay whole; six make 107 and are
// cut to 88, which loses the last digit of the fifth.
QString PKruLogger::hardwareAddressText(const QStringList &addresses)
{
    QString text = addresses.join(QLatin1Char(','));
    if (text.size() >= 90)
        text.truncate(88);
    return text;
}

PKruLogger::Pairs PKruLogger::createLogItems()
{
    const QDateTime now = QDateTime::currentDateTime();

    // The static values are computed once, on the first call, and then reused. The application
    // version must be set by then, and later changes do not reach the records.
    static const QString udid = [] {
        const QString fromEnv = PUtil::instance()->getEnv(QStringLiteral("YOMA"));
        return fromEnv.isEmpty() ? PYomaHelper::instance()->getYoma() : fromEnv;
    }();
    static const QPair<QString, QString> udidItem(QStringLiteral("udid"), udid);
    static const QPair<QString, QString> versionItem(QStringLiteral("version"),
                                                     QCoreApplication::applicationVersion());
    static QStringList args = QCoreApplication::arguments();
    static const QString processPath = args.isEmpty() ? QString() : args.takeFirst();
    static const QString processName = PKruLogger::processName(processPath);
    static const QPair<QString, QString> processItem(QStringLiteral("process"), processName);
    static const QPair<QString, QString> pidItem(QStringLiteral("pid"), QStringLiteral("0"));
    static const QString hostName = QSysInfo::machineHostName();

    PDeviceProperties *device = PDeviceProperties::instance();
    const QString tid = QStringLiteral("0x")
        + QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()), 16);

    Pairs items;
    items << udidItem << versionItem
          << qMakePair(QStringLiteral("dateTime"),
                       now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")))
          << qMakePair(QStringLiteral("devWarehouseId"),
                       orFallback(device->getWarehouseId(), warehouseId))
          << qMakePair(QStringLiteral("devWarehouseName"),
                       orFallback(device->getWarehouseName(), warehouseName))
          << pidItem << qMakePair(QStringLiteral("tid"), tid)
          << qMakePair(QStringLiteral("timestamp"), QString::number(now.toSecsSinceEpoch()))
          << processItem
          << qMakePair(QStringLiteral("localIp"), PUtil::instance()->getLocalHostIP())
          << qMakePair(QStringLiteral("mac"), allHardwareAddresses());
    const QString country = device->getCountry();
    items << qMakePair(QStringLiteral("country"), country.isEmpty() ? systemCountry() : country)
          << qMakePair(QStringLiteral("hostName"), hostName);
    return items;
}

int PKruLogger::put(Pairs pairs)
{
    const int n = pairs.size();
    std::vector<char *> keys(n);
    std::vector<char *> values(n);
    std::vector<size_t> keyLengths(n);
    std::vector<size_t> valueLengths(n);
    for (int i = 0; i < n; ++i) {
        // toUtf8() returns a temporary that is gone after the statement, so its bytes are
        // duplicated. The lengths below count bytes, not characters: "é" has length 2.
        keys[i] = qstrdup(pairs[i].first.toUtf8().constData());
        values[i] = qstrdup(pairs[i].second.toUtf8().constData());
        keyLengths[i] = std::strlen(keys[i]);
        valueLengths[i] = std::strlen(values[i]);
    }
    // Loaded once so that the test and the call use the same pointer even if it is replaced in
    // between.
    const PostFunction post = postFunction.load();
    const int res = (post ? post : &log_producer_post_logs_with_len)(
        n, keys.data(), keyLengths.data(), values.data(), valueLengths.data(), 0);
    // The copies end here, so a post function must not keep the pointers after it returns.
    // delete[] matches the new[] inside qstrdup().
    for (int i = 0; i < n; ++i) {
        delete[] keys[i];
        delete[] values[i];
    }
    return res;
}

PKruLogger::Pairs &PKruLogger::addItem(Pairs &list, QPair<QString, QString> pair)
{
    list.append(pair);
    return list;
}

void PKruLogger::setWarehouseId(const QString &id)
{
    QMutexLocker locker(&fallbackLock);
    warehouseId = id;
}

void PKruLogger::setWarehouseName(const QString &name)
{
    QMutexLocker locker(&fallbackLock);
    warehouseName = name;
}

void PKruLogger::setPostFunction(PostFunction post)
{
    postFunction = post;
}
