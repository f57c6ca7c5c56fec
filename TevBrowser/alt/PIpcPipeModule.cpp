/*
 * Keeps a local-socket connection to the companion alive and passes framed text both ways.
 * startModule() wires the socket, the timer and the sender, then the first connect runs from the
 * event loop. A new connection counts as connected after the peer's user has been checked; errors,
 * disconnects and refusals all end in dropConnection(), which starts the timer for the next
 * attempt. Incoming bytes go through PPipeFrameReader and leave as tevReaded(), outgoing text
 * arrives at onWriteRequest().
 */
#include "PIpcPipeModule.h"

#include "PBrowserUtil.h"

#include <QsLog.h>

#include <QSignalBlocker>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

int PIpcPipeModule::ReconnectTimeInterval = 10000;
QString PIpcPipeModule::ServerName = QStringLiteral("Varlo");
int PIpcPipeModule::ReceiveBufferLimit = PPipeFrameReader::DefaultLimit;
qint64 PIpcPipeModule::SendBufferLimit = 16 * 1024 * 1024;
// Atomic because one thread sets the pointer and the channel's thread reads it; the object isn't
// owned here.
std::atomic<QObject *> PIpcPipeModule::s_mainWindowSender{ nullptr };

namespace {

// 20 characters from the first "toDo" of the text, or its first 19 when it holds none.
QString excerpt(const QString &text)
{
    const int at = text.indexOf(QLatin1String("toDo"));
    return at >= 0 ? text.mid(at, 20) : text.left(19);
}

} // namespace

PIpcPipeModule::PIpcPipeModule(QObject *parent) : QObject(parent)
{
    QLOG_ERROR() << "PIpcPipeModule,constructor";
}

PIpcPipeModule::~PIpcPipeModule()
{
    QLOG_ERROR() << "PIpcPipeModule,destruct";
}

void PIpcPipeModule::setMainWindowSender(QObject *sender)
{
    s_mainWindowSender.store(sender);
}

QObject *PIpcPipeModule::mainWindowSender()
{
    return s_mainWindowSender.load();
}

bool PIpcPipeModule::peerIsThisUser(qintptr descriptor, qint64 *peerUid)
{
    struct ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (descriptor < 0
        || ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                        &length)
               != 0
        || length != sizeof credentials)
        return false;
    // Set before the comparison, so a caller can log the uid of a refused peer. When the
    // credentials can't be read, *peerUid keeps its old value, -1 in onSocketConncted().
    if (peerUid)
        *peerUid = credentials.uid;
    return credentials.uid == ::geteuid();
}

void PIpcPipeModule::startModule()
{
    connect(&socket, SIGNAL(readyRead()), this, SLOT(handleReadyRead()));
    connect(&socket, SIGNAL(connected()), this, SLOT(onSocketConncted()));
    connect(&socket, SIGNAL(error(QLocalSocket::LocalSocketError)), this, SLOT(onSocketError()));
    connect(&socket, SIGNAL(disconnected()), this, SLOT(onSocketDisconnected()));
    connect(&reconnectTimer, SIGNAL(timeout()), this, SLOT(onReconnectTimeout()));

    // The limit is copied here, so a change to ReceiveBufferLimit after startModule() has no
    // effect on this reader.
    receiveBuffer.setLimit(ReceiveBufferLimit);

    PBrowserUtil *registry = PBrowserUtil::instance();
    QObject *sender = registry->isNewBrowser() ? registry->getCurrentBrowserContext()
                                               : mainWindowSender();
    // The sender is looked up once: if there is none at this moment, no write request is connected
    // later. A signal emitted in another thread is queued to this object's thread.
    if (sender)
        connect(sender, SIGNAL(requestSendMsgToTev(QString)), this, SLOT(onWriteRequest(QString)));

    QTimer::singleShot(0, this, SLOT(connectTev()));
    QLOG_TRACE() << "PIpcPipeModule start completed";
}

void PIpcPipeModule::connectTev()
{
    if (connected)
        return;
    socket.connectToServer(ServerName, QIODevice::ReadWrite);
    QLOG_ERROR() << "connect Varlo process...";
}

void PIpcPipeModule::onSocketConncted()
{
    QLOG_ERROR() << "connected Varlo process";
    qint64 peerUid = -1;
    if (!peerIsThisUser(socket.socketDescriptor(), &peerUid)) {
        // Anyone may create the server's name first: nothing goes to a server of another user.
        QLOG_ERROR() << "pipeline server refused: it runs as uid" << peerUid << "not as uid"
                     << ::geteuid();
        {
            // Without the blocker abort() would emit disconnected(), and onSocketDisconnected()
            // would run dropConnection() in addition to the call below.
            const QSignalBlocker blocker(&socket);
            socket.abort();
        }
        dropConnection();
        return;
    }
    connected = true;
    reconnectTimer.stop();
    emit tevConnectedStatus(true);
}

void PIpcPipeModule::dropConnection()
{
    socket.close();
    socket.abort();
    connected = false;
    // Half a frame from the old connection must not be joined to the first bytes of the next one.
    receiveBuffer.clear();
    reconnectTimer.start(ReconnectTimeInterval);
    emit tevConnectedStatus(false);
}

void PIpcPipeModule::onSocketError()
{
    QLOG_ERROR() << "connect Varlo process pipeline failed!";
    dropConnection();
}

void PIpcPipeModule::onSocketDisconnected()
{
    QLOG_ERROR() << "pipeline disconnected";
    dropConnection();
}

void PIpcPipeModule::onReconnectTimeout()
{
    // A QTimer repeats by default. Stopping it gives one attempt per start; a failed attempt
    // starts it again through dropConnection().
    reconnectTimer.stop();
    if (!connected)
        QTimer::singleShot(0, this, SLOT(connectTev()));
}

void PIpcPipeModule::handleReadyRead()
{
    // Read even when not connected, so that the bytes leave the socket and are discarded.
    QByteArray data = socket.readAll();
    if (!connected)
        return; // a refused server's bytes
    const int nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    QLOG_ERROR() << "receive pipeline message:..." + excerpt(QString::fromUtf8(data)) + "...";

    const PPipeFrameReader::Result result = receiveBuffer.feed(data);
    if (result.dropped > 0) {
        QLOG_ERROR() << "pipeline message longer than" << receiveBuffer.limit()
                     << "bytes dropped:" << result.dropped;
    }
    for (const QByteArray &frame : result.frames)
        emit tevReaded(QString::fromUtf8(frame));
    if (result.outcome == PPipeFrameReader::Outcome::Cleared) {
        QLOG_ERROR() << "invalid message,has been cleared";
    } else if (result.outcome == PPipeFrameReader::Outcome::Buffered) {
        QLOG_ERROR() << "message buffered";
    }
}

void PIpcPipeModule::onWriteRequest(QString content)
{
    if (!connected) {
        QLOG_ERROR() << "pipeline disconnect, reconnect";
        // A local connect can complete inside this call and set connected, which is why the flag
        // is tested again below. If it is still false the message is lost, not queued for later.
        connectTev();
    }
    const QString frameText = QChar(0x02) + content + QChar(0x03);
    QLOG_ERROR() << "send pipeline message:..." + excerpt(frameText) + "...";
    if (!connected) {
        QLOG_ERROR() << "pipeline not connected, message lost";
        return;
    }
    const QByteArray frame = frameText.toUtf8();
    // The frame counts with its two marker bytes. With 16777200 bytes waiting and the limit at
    // 16777216, a frame of 16 bytes is still written and one of 17 is dropped.
    if (socket.bytesToWrite() + frame.size() > SendBufferLimit) {
        QLOG_ERROR() << "pipeline peer is not reading:" << socket.bytesToWrite()
                     << "bytes waiting, message dropped";
        return;
    }
    socket.write(frame);
    socket.flush();
}

void PIpcPipeModule::onRequestQuit()
{
    QLOG_ERROR() << "onRequestQuit";
    // Unlike abort(), this lets bytes still waiting in the socket be written before it closes.
    if (connected)
        socket.disconnectFromServer();
}
