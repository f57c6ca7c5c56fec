/*
 * Runs registration posts in the background and can end them at shutdown. A post moves from
 * m_pending to m_running and out again, both guarded by m_lock, while the transfer itself runs
 * unlocked. shutdown() uses the two collections to tell posts it can drop from transfers it must
 * abort.
 */
#include "PDeviceRegisterPool.h"

#include "PRunnable.h"
#include "PVarloCloudRegister.h"
#include "QsLog.h"

#include <QDebug>

PDeviceRegisterPool::PDeviceRegisterPool()
{
    m_pool.setMaxThreadCount(2);
}

PDeviceRegisterPool::~PDeviceRegisterPool()
{
    // A negative time waits without limit, so no job is left that still uses this object.
    shutdown(-1);
}

bool PDeviceRegisterPool::post(const QString &url, const QString &userId)
{
    QMutexLocker locker(&m_lock);
    if (m_shut)
        return false;
    const quint64 id = ++m_nextId;
    // Entry and job are added under the lock that run() takes first, so a job can't look for its
    // entry too early. The id tells apart two posts to the same url.
    m_pending.append({ id, url });
    m_pool.start(new PRunnable([this, id, url, userId] { run(id, url, userId); }, nullptr));
    return true;
}

void PDeviceRegisterPool::run(quint64 id, const QString &url, const QString &userId)
{
    PCurl curl;
    {
        QMutexLocker locker(&m_lock);
        const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                     [id](const Pending &p) { return p.id == id; });
        if (it == m_pending.end())
            return; // dropped by shutdown()
        m_pending.erase(it);
        m_running.insert(&curl);
    }
    send(curl, url, userId);
    QMutexLocker locker(&m_lock);
    // The handle lives on this job's stack. It leaves the set under the lock before it is
    // destroyed, so shutdown() can't abort a handle that is gone.
    m_running.remove(&curl);
}

bool PDeviceRegisterPool::shutdown(int timeoutMs)
{
    {
        QMutexLocker locker(&m_lock);
        m_shut = true;
    }
    if (m_pool.waitForDone(timeoutMs < 0 ? -1 : timeoutMs))
        return true;
    {
        QMutexLocker locker(&m_lock);
        for (const Pending &p : qAsConst(m_pending))
            QLOG_ERROR() << p.url << " device register dropped: not sent within " << timeoutMs
                         << " ms";
        // Jobs the pool still starts after this find no entry and return. With five posts and both
        // threads busy in transfers, three are logged as dropped and two are aborted.
        m_pending.clear();
        for (PCurl *curl : qAsConst(m_running)) {
            QLOG_ERROR() << "device register aborted after " << timeoutMs << " ms";
            curl->abortTransfers();
        }
    }
    m_pool.clear();
    // Waits without limit, because the aborted jobs must return before the pool and its fields may
    // go away.
    m_pool.waitForDone();
    return false;
}

bool PDeviceRegisterPool::isShut() const
{
    QMutexLocker locker(&m_lock);
    return m_shut;
}

bool PDeviceRegisterPool::waitForDone(int timeoutMs)
{
    return m_pool.waitForDone(timeoutMs < 0 ? -1 : timeoutMs);
}

CURLcode PDeviceRegisterPool::send(PCurl &curl, const QString &url, const QString &userId)
{
    const QString body = PVarloCloudRegister::registrationBody(userId);
    qDebug() << body;
    QLOG_ERROR() << "register body, " << body;
    QString reply;
    const CURLcode res = curl.post(url, QStringLiteral("Content-Type:application/json"), body, reply);
    if (res != CURLE_OK) {
        QLOG_ERROR() << url << " device register failed, " << reply << static_cast<int>(res);
    }
    else {
        QLOG_ERROR() << url << " device register success, " << reply;
    }
    return res;
}
