/*
 * Keeps one process-wide set of device texts and fills it from the warehouse lookup. instance()
 * and startLookup() compete for one creation lock, and the first to get it creates the object:
 * instance() publishes it after refresh(), startLookup() before. A read-write lock inside the
 * object lets getters run on any thread while a refresh writes.
 */
#include "PDeviceProperties.h"

#include "PDeviceUtil.h"

#include <QJsonObject>
#include <QMutex>
#include <QThread>

#include <atomic>

namespace {
// Created once, never destroyed: a lookup may still run on its worker when the process ends.
std::atomic<PDeviceProperties *> g_instance{ nullptr };
QMutex g_createLock;
QThread *g_lookupThread = nullptr; // guarded by g_createLock
} // namespace

PDeviceProperties::PDeviceProperties() : QObject(nullptr) { }

PDeviceProperties *PDeviceProperties::instance()
{
    // Acquire pairs with the release store, so a thread that sees the pointer also sees the
    // constructed object.
    if (PDeviceProperties *existing = g_instance.load(std::memory_order_acquire))
        return existing;
    QMutexLocker locker(&g_createLock);
    // Checked again because another thread may have created the object while this one waited for
    // the lock.
    if (!g_instance.load(std::memory_order_relaxed)) {
        auto *created = new PDeviceProperties;
        // Runs with g_createLock held, and that mutex is not recursive: the lookup must not call
        // instance() itself.
        created->refresh();
        g_instance.store(created, std::memory_order_release);
    }
    return g_instance.load(std::memory_order_relaxed);
}

void PDeviceProperties::startLookup()
{
    QMutexLocker locker(&g_createLock);
    if (g_instance.load(std::memory_order_relaxed))
        return;
    auto *created = new PDeviceProperties;
    // Published before the worker starts, so instance() need not wait for the lookup.
    g_instance.store(created, std::memory_order_release);
    g_lookupThread = QThread::create([created] { created->refresh(); });
    g_lookupThread->setObjectName(QStringLiteral("DeviceLookup"));
    g_lookupThread->start();
}

bool PDeviceProperties::waitForLookup(int timeoutMs)
{
    QThread *thread;
    {
        // Held only to read the pointer; waiting under the lock would block creation.
        QMutexLocker locker(&g_createLock);
        thread = g_lookupThread;
    }
    // A negative time-out becomes 0, which only polls.
    return !thread || thread->wait(static_cast<unsigned long>(qMax(0, timeoutMs)));
}

void PDeviceProperties::refresh()
{
    // The slow lookup runs before m_lock is taken, so getters are not held up by the network.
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
        // A missing key keeps its old value, so an empty result from a failed lookup erases
        // nothing.
        if (found.contains(name))
            this->*key.second = found.value(name).toString();
    }
}

QString PDeviceProperties::read(QString PDeviceProperties::*member) const
{
    QReadLocker locker(&m_lock);
    // The copy is made while the lock is still held.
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
