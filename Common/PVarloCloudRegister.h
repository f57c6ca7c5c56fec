#pragma once

#include "PCurl.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>

// Registers and unregisters the device with the warehouse system server, in the background on a
// pool of two threads. Each direction is sent at most once per 600 seconds unless the other
// direction ran in between.
class PVarloCloudRegister : public QObject
{
    Q_OBJECT
public:
    // The single client. Its queued tasks are drained when the application object is destroyed.
    static PVarloCloudRegister *instance();
    ~PVarloCloudRegister() override;

    // Waits until every queued and running task has finished.
    void waitForTasks();
    // Refuses further requests and waits for the queued and running ones. Call before the
    // process-wide objects the tasks use are torn down.
    void shutdown();
    // The same within timeoutMs: queued requests that have not started by then are dropped and
    // a running transfer is aborted. True when every task had ended in time.
    bool shutdown(int timeoutMs);

public slots:
    // Sends the registration body to url; blocks until the transfer ends.
    void deviceRegister(const QString &url, const QString &wmsUserId);
    void deviceRegister(const QString &wmsUserId);
    void deviceUnregister(const QString &wmsUserId);

public:
    // The device registration body for the user id: compact JSON with "yoma", "warehouseId",
    // "warehouseName" (the device properties) and "userId"; "{}" when it cannot be built.
    static QString registrationBody(const QString &wmsUserId);

protected:
    PVarloCloudRegister();
    // Seconds since the epoch as unsigned 32 bits: the throttle's clock.
    virtual quint32 currentTime() const;

private:
    enum class Direction { Register, Unregister };
    void queue(Direction direction, const QString &wmsUserId);

    PCurl m_curl;
    QThreadPool m_pool;
    QString m_registerUrl;
    QString m_unregisterUrl;
    std::atomic<quint32> m_lastRegister{ 0 };
    std::atomic<quint32> m_lastUnregister{ 0 };
    QMutex m_transferLock;

    QMutex m_queueLock; // guards m_closed against a start racing shutdown
    bool m_closed = false;
};
