#pragma once

#include "PCurl.h"

#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QThreadPool>

// The alternative main window's device registration posts, at most two at once on a pool of
// their own. The caller decides on its thread which post goes out; each job then carries its own
// copies of the address and the body and its own transfer handle, so no two jobs (and no job and
// the caller) share a handle or a field.
class PDeviceRegisterPool
{
public:
    PDeviceRegisterPool();
    // Waits for the posts still queued or running (see shutdown()).
    ~PDeviceRegisterPool();

    PDeviceRegisterPool(const PDeviceRegisterPool &) = delete;
    PDeviceRegisterPool &operator=(const PDeviceRegisterPool &) = delete;

    // Queues a post of the registration body for userId to url. False once the pool is shut.
    bool post(const QString &url, const QString &userId);

    // Takes no more posts and waits for the queued and running ones, at most timeoutMs (none
    // when negative). Posts that have not started by then are dropped, each logged with its
    // address; running transfers are aborted. True when everything had ended in time.
    bool shutdown(int timeoutMs);
    bool isShut() const;
    // Waits, at most timeoutMs (none when negative), without shutting the pool.
    bool waitForDone(int timeoutMs = -1);

    // Posts the registration body for userId to url with the given handle and logs the outcome;
    // returns the transfer's result code.
    static CURLcode send(PCurl &curl, const QString &url, const QString &userId);

private:
    struct Pending
    {
        quint64 id;
        QString url;
    };
    void run(quint64 id, const QString &url, const QString &userId);

    QThreadPool m_pool;
    mutable QMutex m_lock; // guards the fields below
    bool m_shut = false;
    quint64 m_nextId = 0;
    QList<Pending> m_pending;
    QSet<PCurl *> m_running;
};
