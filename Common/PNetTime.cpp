/*
 * Keeps a network clock beside the local one. sync() connects a UDP socket, connectSuccess() sends
 * the request, and reading() decodes the answer, stores the time with its difference from the
 * local clock and closes the socket. A one-second timer advances the stored time and starts a new
 * exchange on each 3600th tick; the constructor itself sends nothing. m_mutex guards the stored
 * time and the difference, which other threads read through the getters.
 */
#include "PNetTime.h"

#include "PInstallSettings.h"
#include "PNetTimePacket.h"
#include "QsLog.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

namespace {

const quint16 kNtpPort = 123;

// "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address keeps the default port.
bool parseServer(const QString &setting, QString &host, quint16 &port)
{
    // One colon separates a port; two or more without brackets mean a bare IPv6 address.
    // "[::1]:1123" gives host "::1" and port 1123, and "box:" keeps 123. The outputs may be partly
    // filled when the result is false.
    const QString text = setting.trimmed();
    host.clear();
    port = kNtpPort;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        const int colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        portText = text.mid(colon + 1);
    } else {
        host = text;
    }
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint value = portText.toUInt(&ok);
        // Checked before narrowing to 16 bits, where 65659 would silently turn into 123.
        if (!ok || value == 0 || value > 65535)
            return false;
        port = quint16(value);
    }
    return !host.isEmpty();
}

} // namespace

PNetTime *PNetTime::instance()
{
    static PNetTime netTime;
    return &netTime;
}

PNetTime::PNetTime(QObject *parent)
    : QObject(parent), m_socket(new QUdpSocket(this)), m_netTime(QDateTime::currentDateTime()),
      m_timer(new QTimer)
{
    // These connections name signals and slots as text and are matched at run time, so renaming a
    // slot still compiles but breaks the link.
    connect(m_socket, SIGNAL(connected()), this, SLOT(connectSuccess()));
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(reading()));
    connect(m_timer, SIGNAL(timeout()), this, SLOT(slotOneSec()));
    m_timer->start(1000);
}

PNetTime::~PNetTime()
{
    // The timer was created without a parent, so nothing else deletes it.
    delete m_timer;
}

void PNetTime::sync()
{
    QString host;
    quint16 port = kNtpPort;
    const QString setting = PInstallSettings::value(QLatin1String(PInstallKeys::NetTimeServer));
    if (!parseServer(setting, host, port)) {
        QLOG_WARN() << "no usable network time server is configured";
        return;
    }
    // An unanswered request leaves the socket connected, and connectToHost() refuses a socket in
    // use; aborting first lets the next attempt start.
    m_socket->abort();
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void PNetTime::connectSuccess()
{
    // For UDP, connected means only that the host was resolved and the peer set; nothing has been
    // sent until this write.
    unsigned char packet[PNetTimePacket::kPacketSize];
    PNetTimePacket::buildRequest(QDateTime::currentSecsSinceEpoch(), packet);
    m_socket->write(reinterpret_cast<const char *>(packet), sizeof packet);
    m_socket->flush();
}

void PNetTime::reading()
{
    QByteArray datagram;
    // Empties the queue and keeps the last datagram; one left unread would hold back further
    // readyRead() signals.
    do {
        datagram = m_socket->receiveDatagram().data();
    } while (m_socket->hasPendingDatagrams());

    PNetTimePacket::ServerTime server;
    if (!PNetTimePacket::decodeReply(reinterpret_cast<const unsigned char *>(datagram.constData()),
                                     size_t(datagram.size()), server)) {
        // The socket stays open here, so a later usable answer to the same request is still
        // accepted.
        QLOG_TRACE() << "net time reply ignored, bytes:" << datagram.size();
        return;
    }
    const QDateTime netTime = QDateTime::fromMSecsSinceEpoch(server.msecsSinceEpoch);

    QLOG_TRACE() << "net intPart: " << server.seconds;
    QLOG_TRACE() << "net sec: " << server.secondsSince1970;
    QLOG_TRACE() << "net fractPart: " << server.fraction;
    QLOG_TRACE() << "net milliseconds: " << server.milliseconds;
    qDebug() << "sync net time: " << netTime.toString();
    // getTimestampMs() takes m_mutex itself, so it runs before the lock below and still reports by
    // the previous difference.
    QLOG_ERROR() << "net time:" << netTime.toString() << " ts: " << getTimestampMs();

    {
        QMutexLocker lock(&m_mutex);
        m_netTime = netTime;
        // Positive when the local clock is ahead: local 10000 and server 9960 give 40. Both fields
        // change under one lock, so a reader never combines a new time with an old difference.
        m_difference = QDateTime::currentMSecsSinceEpoch() - server.msecsSinceEpoch;
    }
    // The lock must be released by now, because difference() takes the same non-recursive mutex.
    const qint64 difference = this->difference();
    QLOG_ERROR() << "the time difference:" << difference << " ms";
    if (difference > 30000) {
        QLOG_ERROR() << "the time difference more than 30s";
    }

    m_socket->disconnectFromHost();
    m_socket->close();
}

void PNetTime::slotOneSec()
{
    {
        QMutexLocker lock(&m_mutex);
        m_netTime = m_netTime.addSecs(1);
    }
    // The count is compared before it is raised, so the 3600th tick sees 3599 and syncs. A sync()
    // called from elsewhere does not restart the count.
    if (m_tickCount++ >= 3599) {
        m_tickCount = 0;
        sync();
    }
}

qint64 PNetTime::getTimestampMs()
{
    QMutexLocker lock(&m_mutex);
    // Differences of 40 and -40 both select the kept time, which moves on only with each timer
    // tick; exactly 30 still uses the local clock.
    if (qAbs(m_difference) > 30)
        return m_netTime.toMSecsSinceEpoch();
    return QDateTime::currentMSecsSinceEpoch();
}

bool PNetTime::setSystemTime(const QDateTime &time)
{
    Q_UNUSED(time)
    return false;
}

qint64 PNetTime::difference() const
{
    QMutexLocker lock(&m_mutex);
    return m_difference;
}

QDateTime PNetTime::networkTime()
{
    QMutexLocker lock(&m_mutex);
    // Before the first answer this is the local time at construction plus the ticks since.
    return m_netTime;
}
