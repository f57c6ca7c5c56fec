#include "PDeviceProperties.h"

#include "PDeviceUtil.h"

#include <QJsonObject>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <vector>

namespace {
// Created once, never destroyed: a lookup may still run on its worker when the process ends.
std::atomic<PDeviceProperties *> g_instance{ nullptr };
QMutex g_createLock;
QThread *g_lookupThread = nullptr; // guarded by g_createLock
// The lookup of startLookup() runs; changed under g_endLock, which never waits for a lookup.
std::atomic<bool> g_lookupRunning{ false };
QMutex g_endLock;
std::vector<std::function<void()>> g_whenEnded; // guarded by g_endLock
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
    {
        QMutexLocker ending(&g_endLock);
        g_lookupRunning = true;
    }
    g_instance.store(created, std::memory_order_release);
    g_lookupThread = QThread::create([created] {
        created->refresh();
        std::vector<std::function<void()>> waiting;
        {
            QMutexLocker ending(&g_endLock);
            g_lookupRunning = false;
            waiting.swap(g_whenEnded);
        }
        for (const auto &fn : waiting)
            fn();
    });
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

void PDeviceProperties::whenLookupEnded(std::function<void()> fn)
{
    {
        QMutexLocker ending(&g_endLock);
        if (g_lookupRunning) {
            g_whenEnded.push_back(std::move(fn));
            return;
        }
    }
    fn();
}

PDeviceProperties *PDeviceProperties::lookedUp()
{
    PDeviceProperties *existing = g_instance.load(std::memory_order_acquire);
    return existing && !g_lookupRunning ? existing : nullptr;
}

bool PDeviceProperties::adopt(const QVariantMap &properties)
{
    QMutexLocker locker(&g_createLock);
    if (g_instance.load(std::memory_order_relaxed))
        return false;
    auto *created = new PDeviceProperties;
    created->assign(properties);
    g_instance.store(created, std::memory_order_release);
    return true;
}

QVariantMap PDeviceProperties::values() const
{
    QVariantMap out;
    QReadLocker locker(&m_lock);
    for (const Key &key : keys())
        out.insert(QString::fromLatin1(key.first), this->*key.second);
    return out;
}

void PDeviceProperties::refresh()
{
    const QJsonObject found = PDeviceUtil::getDevicePropertiesObject();
    QVariantMap texts;
    for (auto it = found.begin(); it != found.end(); ++it)
        texts.insert(it.key(), it.value().toString());
    assign(texts);
}

void PDeviceProperties::assign(const QVariantMap &found)
{
    QWriteLocker locker(&m_lock);
    for (const Key &key : keys()) {
        const auto it = found.constFind(QString::fromLatin1(key.first));
        if (it != found.constEnd())
            this->*key.second = it->toString();
    }
}

const QVector<PDeviceProperties::Key> &PDeviceProperties::keys()
{
    static const QVector<Key> table = {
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
    return table;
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
