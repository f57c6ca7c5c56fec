/*
 * Posts register and unregister requests from worker threads while the caller of the one-argument
 * slots returns at once. A request passes the throttle and the closed flag, then becomes a pool
 * task that stamps its own direction, clears the stamp of the other and sends the body. The
 * workers share one transfer handle behind a lock. Shutting down sets the flag before it waits, or
 * new tasks could prolong the wait.
 */
#include "PVarloCloudRegister.h"

#include "PDeviceProperties.h"
#include "PEnvUtil.h"
#include "PRunnable.h"
#include "PYomaHelper.h"
#include "QsLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QMap>
#include <QVariant>

namespace {

constexpr quint32 kThrottleSeconds = 600;

void shutdownInstance()
{
    PVarloCloudRegister::instance()->shutdown();
}

} // namespace

// Both URLs are fixed here; a later change of the base URL does not reach them.
PVarloCloudRegister::PVarloCloudRegister()
    : QObject(nullptr), m_registerUrl(PEnvUtil::getVarloUrl() + QStringLiteral("/device/register")),
      m_unregisterUrl(PEnvUtil::getVarloUrl() + QStringLiteral("/device/unRegister"))
{
    m_pool.setMaxThreadCount(2);
}

PVarloCloudRegister::~PVarloCloudRegister()
{
    // Without an earlier shutdown the process-wide objects may already be gone: tasks that have
    // not started are dropped rather than run against them.
    {
        QMutexLocker locker(&m_queueLock);
        m_closed = true;
    }
    m_pool.clear();
    m_pool.waitForDone();
}

PVarloCloudRegister *PVarloCloudRegister::instance()
{
    static PVarloCloudRegister ins;
    static const bool drainAtExit = [] {
        // Post routines run while the application object is destroyed, ahead of the static
        // destructors, so the tasks still find the singletons they use. The lambda runs once: if
        // no application object exists on the first call, the destructor does the clean-up.
        if (QCoreApplication::instance())
            qAddPostRoutine(shutdownInstance);
        return true;
    }();
    Q_UNUSED(drainAtExit)
    return &ins;
}

void PVarloCloudRegister::waitForTasks()
{
    m_pool.waitForDone();
}

void PVarloCloudRegister::shutdown()
{
    {
        QMutexLocker locker(&m_queueLock);
        // Under the lock a racing queue() has either started its task, which the wait below
        // covers, or will see the flag and drop it.
        m_closed = true;
    }
    m_pool.waitForDone();
}

bool PVarloCloudRegister::shutdown(int timeoutMs)
{
    {
        QMutexLocker locker(&m_queueLock);
        m_closed = true;
    }
    // waitForDone() takes a negative time as no limit; qMax turns it into an immediate check.
    if (m_pool.waitForDone(qMax(0, timeoutMs)))
        return true;
    // The waiting tasks go first, or one of them could begin a new transfer on the thread that the
    // abort frees.
    m_pool.clear();
    m_curl.abortTransfers();
    m_pool.waitForDone();
    return false;
}

quint32 PVarloCloudRegister::currentTime() const
{
    return static_cast<quint32>(QDateTime::currentSecsSinceEpoch());
}

void PVarloCloudRegister::deviceRegister(const QString &wmsUserId)
{
    queue(Direction::Register, wmsUserId);
}

void PVarloCloudRegister::deviceUnregister(const QString &wmsUserId)
{
    queue(Direction::Unregister, wmsUserId);
}

void PVarloCloudRegister::queue(Direction direction, const QString &wmsUserId)
{
    const bool registering = direction == Direction::Register;
    // A stamp of 0 lets the request through at any present-day time. With a stamp of 1000000,
    // second 1000599 is still refused and 1000600 passes.
    const quint32 last = registering ? m_lastRegister.load() : m_lastUnregister.load();
    // Unsigned: a stamp in the future wraps to a large difference and passes.
    if (currentTime() - last < kThrottleSeconds)
        return;
    if (wmsUserId.isEmpty())
        return;

    // The task runs after this call may have returned, so it captures its own copy and not the
    // caller's reference.
    const QString userId = wmsUserId;
    auto task = [this, registering, userId] {
        // The stamp takes the time at which the task runs, not when it was queued, and is set
        // whatever the transfer's outcome.
        const quint32 now = currentTime();
        if (registering) {
            m_lastRegister = now;
            m_lastUnregister = 0;
            deviceRegister(m_registerUrl, userId);
        } else {
            m_lastUnregister = now;
            m_lastRegister = 0;
            deviceRegister(m_unregisterUrl, userId);
        }
    };
    // Held from the test to the start, so that shutdown cannot slip in between.
    QMutexLocker locker(&m_queueLock);
    if (m_closed)
        return;
    m_pool.start(new PRunnable(task, nullptr), 0);
}

QString PVarloCloudRegister::registrationBody(const QString &wmsUserId)
{
    const QString yoma = PYomaHelper::instance()->getYoma();
    const QString warehouseId = PDeviceProperties::instance()->getWarehouseId();
    const QString warehouseName = PDeviceProperties::instance()->getWarehouseName();

    // The members come out sorted by key: userId, warehouseId, warehouseName, yoma.
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("yoma"), yoma);
    map.insert(QStringLiteral("warehouseId"), warehouseId);
    map.insert(QStringLiteral("warehouseName"), warehouseName);
    map.insert(QStringLiteral("userId"), wmsUserId);
    const QJsonDocument doc = QJsonDocument::fromVariant(QVariant(map));
    if (doc.isNull())
        return QStringLiteral("{}");
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

void PVarloCloudRegister::deviceRegister(const QString &url, const QString &wmsUserId)
{
    const QString body = registrationBody(wmsUserId);
    qDebug() << body;
    QLOG_ERROR() << "register body, " << body;

    QString reply;
    CURLcode res;
    {
        // One handle for both pool threads: one transfer at a time.
        QMutexLocker locker(&m_transferLock);
        res = m_curl.post(url, QStringLiteral("Content-Type:application/json"), body, reply);
    }
    if (res != CURLE_OK) {
        QLOG_ERROR() << url << " device register failed, " << reply << static_cast<int>(res);
    } else {
        QLOG_ERROR() << url << " device register success, " << reply;
    }
}
