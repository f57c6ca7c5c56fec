#pragma once

#include <QDateTime>
#include <QMutex>
#include <QObject>

class QTimer;
class QUdpSocket;

// SNTP client: asks the network time server (installation setting NetTime/Server, "host" or
// "host:port", port 123 by default) for the time, keeps it, advances it every second and asks
// again every hour. Its slots run on the thread of the first instance() call, which must run
// an event loop.
class PNetTime : public QObject
{
    Q_OBJECT
public:
    static PNetTime *instance();

    // A clock of its own (the process uses instance()).
    explicit PNetTime(QObject *parent = nullptr);
    ~PNetTime() override;

    // Starts one exchange with the server; nothing happens when no server is configured.
    void sync();
    // The kept network time when the local clock is more than 30 ms off, else the local clock;
    // milliseconds since 1970. Any thread.
    qint64 getTimestampMs();
    // Never changes the system clock.
    bool setSystemTime(const QDateTime &time);

    // Local clock minus network time at the last answer, in ms; 0 before the first.
    qint64 difference() const;
    QDateTime networkTime();

private slots:
    void reading();
    void connectSuccess();
    void slotOneSec();

private:
    QUdpSocket *m_socket;
    QDateTime m_netTime;
    mutable QMutex m_mutex;
    QTimer *m_timer;
    qint64 m_difference = 0;
    qint64 m_tickCount = 0;
};
