#include "wire/ChannelSocket.h"

#include <QThread>

#include <sys/socket.h>
#include <sys/types.h>

namespace tevcef {

namespace {

bool peerCredentials(QLocalSocket *socket, ucred &cred)
{
    if (!socket)
        return false;
    socklen_t length = sizeof(cred);
    const int fd = int(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
}

} // namespace

ChannelSocket::ChannelSocket(QLocalSocket *socket, FrameHandler onFrame, QObject *parent)
    : QObject(parent), m_socket(socket), m_onFrame(std::move(onFrame))
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &ChannelSocket::readAvailable);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        readAvailable();
        finish();
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError e) {
        if (e != QLocalSocket::SocketTimeoutError)
            finish();
    });
    // Bytes that came with the connection.
    QMetaObject::invokeMethod(this, &ChannelSocket::readAvailable, Qt::QueuedConnection);
}

ChannelSocket::~ChannelSocket()
{
    m_open = false;
    if (m_socket)
        m_socket->disconnect(this);
}

qint64 ChannelSocket::peerUid(QLocalSocket *socket)
{
    ucred cred{};
    return peerCredentials(socket, cred) ? qint64(cred.uid) : -1;
}

qint64 ChannelSocket::peerPid(QLocalSocket *socket)
{
    ucred cred{};
    return peerCredentials(socket, cred) ? qint64(cred.pid) : -1;
}

bool ChannelSocket::isOpen() const
{
    QMutexLocker lock(&m_mutex);
    return m_open;
}

void ChannelSocket::send(const QByteArray &frame)
{
    if (QThread::currentThread() == thread()) {
        flushPending();
        if (m_open && m_socket) {
            m_socket->write(frame);
            m_socket->flush();
        }
        return;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_open)
        return;
    m_pending.append(frame);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &ChannelSocket::flushPending, Qt::QueuedConnection);
    }
}

void ChannelSocket::flushPending()
{
    QByteArray pending;
    {
        QMutexLocker lock(&m_mutex);
        pending.swap(m_pending);
        m_flushQueued = false;
    }
    if (!pending.isEmpty() && m_open && m_socket) {
        m_socket->write(pending);
        m_socket->flush();
    }
}

void ChannelSocket::close()
{
    if (!m_open)
        return;
    flushPending();
    {
        QMutexLocker lock(&m_mutex);
        m_open = false;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->disconnectFromServer();
    }
}

void ChannelSocket::readArrived()
{
    QPointer<ChannelSocket> self(this);
    // Emits readyRead when bytes are there; a time-out is no error here.
    if (m_open && m_socket && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    if (self)
        readAvailable();
}

void ChannelSocket::readAvailable()
{
    if (!m_open || !m_socket)
        return;
    m_reader.readFrom(m_socket);
    // A handler may spin an event loop or close the channel; stop as soon as that happens.
    QPointer<ChannelSocket> self(this);
    while (self && m_open) {
        std::optional<wire::Frame> frame = m_reader.next();
        if (!frame)
            break;
        m_onFrame(std::move(*frame));
    }
    if (self && m_reader.damaged()) {
        qWarning("Engine: damaged frame on the renderer channel");
        finish();
    }
}

void ChannelSocket::finish()
{
    if (!m_open)
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_open = false;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit closed();
}

} // namespace tevcef
