#include "wire/ChannelSocket.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <utility>

#include <poll.h>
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
    // On Linux the kernel reports the credentials the peer had when the connection was made.
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0;
}

// The longest frame takeNext looks at; a longer one is left to the event loop.
constexpr quint32 TakeLimit = 64 * 1024;
// How long takeNext looks for the frame before it sleeps until the frame or its time-out.
constexpr qint64 SpinNs = 150 * 1000;

} // namespace

ChannelSocket::ChannelSocket(QLocalSocket *socket, FrameHandler onFrame, QObject *parent)
    : QObject(parent), m_socket(socket), m_onFrame(std::move(onFrame))
{
    socket->setParent(this);
    connect(socket, &QLocalSocket::readyRead, this, &ChannelSocket::readAvailable);
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        // Frames that arrived before the disconnect are still handed on; after finish() they would
        // be ignored.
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
    // The socket is a child and is destroyed after this body, so its signals are cut first.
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
        // Frames already queued by other threads go out before this one.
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
    // One queued flush covers all frames added until it runs.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &ChannelSocket::flushPending, Qt::QueuedConnection);
    }
}

void ChannelSocket::flushPending()
{
    // Swapped out under the lock and written after it, so senders do not wait for the socket.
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
    // Must come while m_open is still true, or flushPending() would discard the bytes.
    flushPending();
    {
        QMutexLocker lock(&m_mutex);
        m_open = false;
    }
    if (m_socket) {
        // Without this, the disconnected signal would lead to finish().
        m_socket->disconnect(this);
        m_socket->disconnectFromServer();
    }
}

void ChannelSocket::readArrived()
{
    // The wait can run a handler through readyRead, and that handler may delete this object.
    QPointer<ChannelSocket> self(this);
    // Emits readyRead when bytes are there; a time-out is no error here.
    if (m_open && m_socket && m_socket->bytesAvailable() == 0)
        m_socket->waitForReadyRead(0);
    if (self)
        readAvailable();
}

std::optional<wire::Frame>
ChannelSocket::takeNext(int timeoutUs, const std::function<bool(const wire::Frame &)> &accept)
{
    // Bytes already read from the socket come before anything still in it.
    if (!m_open || !m_socket || QThread::currentThread() != thread() || m_reader.holdsBytes()
        || m_socket->bytesAvailable() > 0)
        return std::nullopt;
    const int fd = int(m_socket->socketDescriptor());
    if (fd < 0)
        return std::nullopt;
    QPointer<ChannelSocket> self(this);
    QElapsedTimer clock;
    clock.start();
    const qint64 timeoutNs = qint64(timeoutUs) * 1000;
    QByteArray bytes;
    while (self && m_open && m_socket) {
        const qint64 elapsedNs = clock.nsecsElapsed();
        if (elapsedNs >= timeoutNs)
            return std::nullopt;
        // A quick answer is looked for without sleeping: waking up costs more than it takes.
        const qint64 sleepNs = elapsedNs < SpinNs ? 0 : timeoutNs - elapsedNs;
        const timespec sleep{ time_t(sleepNs / 1000000000), long(sleepNs % 1000000000) };
        // The frame waited for may answer one that is still being written.
        const bool writing = m_socket->bytesToWrite() > 0;
        pollfd p{ fd, short(POLLIN | (writing ? POLLOUT : 0)), 0 };
        const int ready = ::ppoll(&p, 1, &sleep, nullptr);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        if (ready < 0 || (p.revents & POLLNVAL))
            return std::nullopt;
        if (p.revents & POLLOUT)
            m_socket->flush();
        if (!(p.revents & POLLIN)) {
            if (p.revents & (POLLHUP | POLLERR))
                return std::nullopt; // the event loop sees the end
            continue;
        }
        // Looked at in the socket and taken out only when accepted: the socket's own reads find
        // the stream as it was.
        uchar head[4];
        const ssize_t got = ::recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return std::nullopt;
        if (got < ssize_t(sizeof head)) {
            if (p.revents & (POLLHUP | POLLERR))
                return std::nullopt;
            continue;
        }
        const quint32 size = qFromBigEndian<quint32>(head);
        if (size == 0 || size > TakeLimit || size > wire::Limits::frameLimit)
            return std::nullopt;
        bytes.resize(int(size) + 4);
        const ssize_t whole
            = ::recv(fd, bytes.data(), size_t(bytes.size()), MSG_PEEK | MSG_DONTWAIT);
        if (whole < ssize_t(bytes.size())) {
            if (whole == 0 || (p.revents & (POLLHUP | POLLERR)))
                return std::nullopt;
            continue;
        }
        wire::FrameReader reader;
        reader.append(bytes);
        std::optional<wire::Frame> frame = reader.next();
        if (!frame || !accept(*frame))
            return std::nullopt;
        for (ssize_t taken = 0; taken < ssize_t(bytes.size());) {
            const ssize_t n = ::recv(fd, bytes.data() + taken, size_t(bytes.size() - taken), 0);
            if (n == 0 || (n < 0 && errno != EINTR)) {
                qCritical("Engine: the renderer channel broke while a frame was taken from it");
                finish();
                return std::nullopt;
            }
            taken += qMax<ssize_t>(n, 0);
        }
        return frame;
    }
    return std::nullopt;
}

void ChannelSocket::lingerAfter(int timeoutUs)
{
    m_lingerUs = timeoutUs;
}

bool ChannelSocket::readableWithin(int timeoutUs) const
{
    const int fd = m_socket ? int(m_socket->socketDescriptor()) : -1;
    if (fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    const timespec now{ 0, 0 };
    do {
        pollfd p{ fd, POLLIN, 0 };
        if (::ppoll(&p, 1, &now, nullptr) > 0)
            return true;
    } while (clock.nsecsElapsed() < qint64(timeoutUs) * 1000);
    return false;
}

void ChannelSocket::readAvailable()
{
    if (!m_open || !m_socket)
        return;
    QPointer<ChannelSocket> self(this);
    ++m_depth;
    deliverArrived();
    // Only here, outside of any frame's handler.
    while (self && m_depth == 1 && m_open && m_socket) {
        // What the socket read while a handler ran an event loop of its own came without its
        // signal (it does not signal inside its own signal): handed on now.
        if (m_socket->bytesAvailable() > 0) {
            deliverArrived();
            continue;
        }
        // Frames that follow within the time asked for are read without the event loop's
        // wake-up.
        if (m_lingerUs <= 0 || !readableWithin(std::exchange(m_lingerUs, 0)))
            break;
        // The socket reads what came (and sees the channel's end), without its signal here.
        m_socket->waitForReadyRead(0);
    }
    if (self && --m_depth == 0)
        m_lingerUs = 0;
}

void ChannelSocket::deliverArrived()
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
    // Disconnect, error and damage can all lead here; the flag lets closed() go out once.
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
    // Comes last, as a slot may delete this object.
    emit closed();
}

} // namespace tevcef
