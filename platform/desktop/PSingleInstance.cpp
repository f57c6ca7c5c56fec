#include "PSingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace {
const char kShowRequest[] = "show\n";

QString runtimeFolder()
{
    // QStandardPaths needs no application object for this; it creates a private folder when
    // XDG_RUNTIME_DIR is unset or unusable.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
    return folder;
}
} // namespace

PSingleInstance::PSingleInstance(QObject *parent) : QObject(parent) { }

PSingleInstance::~PSingleInstance() = default;

QString PSingleInstance::socketPath()
{
    return runtimeFolder() + QStringLiteral("/TevBrowser.instance");
}

bool PSingleInstance::askRunningInstance(int timeoutMs)
{
    const QString path = socketPath();
    QDir().mkpath(QFileInfo(path).path());
    m_startLock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    m_startLock->setStaleLockTime(30000);
    if (!m_startLock->tryLock(timeoutMs))
        m_startLock.reset(); // a start that hangs holding it must not keep this one out

    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kShowRequest, sizeof kShowRequest - 1);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    if (sent)
        m_startLock.reset();
    return sent;
}

bool PSingleInstance::listen()
{
    const QString path = socketPath();
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &PSingleInstance::onNewConnection);
    }
    // Nobody answered askRunningInstance(): what lies there is left from an ended process.
    QLocalServer::removeServer(path);
    const bool listening = m_server->listen(path);
    m_startLock.reset();
    return listening;
}

void PSingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kShowRequest)
                    emit showRequested();
            }
            if (socket->bytesAvailable() > 64)
                socket->abort(); // no line of ours is that long
        });
    }
}
