/*
 * Builds usage records as a chain of add() calls that ends in upload(), and wakes an earlier
 * instance over a local socket. No state is kept here: the caller stores the start time from which
 * a duration is worked out.
 */
#include "PWindowActions.h"

#include "PLogItems.h"
#include "PStartupTimeConsume.h"

#include <QDateTime>
#include <QLocalSocket>
#include <QMessageBox>

namespace PWindowActions {

void uploadStartupTime()
{
    const qint64 startupTime = PStartupTimeConsume::instance()->getStartupTime();
    PLogItems(PLogType::Event)
        .add(QStringLiteral("businessType"), 0)
        .add(QStringLiteral("timecost"), static_cast<long long>(startupTime))
        .add(QStringLiteral("action"), QStringLiteral("startupTime"))
        .add(QStringLiteral("status"), 0)
        .add(QStringLiteral("errorLevel"), QStringLiteral("TRACE"))
        .add(QStringLiteral("errorDescription"), static_cast<long long>(startupTime))
        .upload();
}

void uploadClickRecord(const char *action)
{
    PLogItems(PLogType::Event)
        .add(QStringLiteral("action"), QString::fromLatin1(action))
        .add(QStringLiteral("timestamp"),
             static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch()))
        .upload();
}

void uploadWindowStateRecord(const char *action, qint64 sinceMs)
{
    // Read once, so duration and timestamp describe the same moment. With sinceMs = 1000000 and
    // now = 1004500 the duration is 4500 ms and the timestamp 1004 s, the division dropping the
    // fraction.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    PLogItems(PLogType::Event)
        .add(QStringLiteral("action"), QString::fromLatin1(action))
        .add(QStringLiteral("function"), QStringLiteral("windowUI"))
        .add(QStringLiteral("status"), 0)
        .add(QStringLiteral("duration"), static_cast<long long>(now - sinceMs))
        .add(QStringLiteral("timestamp"), static_cast<unsigned int>(now / 1000))
        .upload();
}

void singleSendShowMessage(QWidget *parent)
{
    QLocalSocket socket;
    socket.connectToServer(QStringLiteral("Tev"), QIODevice::ReadWrite);
    // Blocks the calling thread. A connection that is refused at once also ends in the else
    // branch, not only one that times out.
    if (socket.waitForConnected(3000)) {
        socket.write("show", 4);
        // write() only fills the buffer; this wait pushes the bytes out before the socket is
        // closed.
        if (!socket.waitForBytesWritten(3000)) {
            QMessageBox::warning(parent, QStringLiteral("警告"),
                                 QStringLiteral("唤醒已存在的进程时超时！"), QMessageBox::Ok);
        }
        socket.disconnectFromServer();
    } else {
        QMessageBox::warning(parent, QStringLiteral("警告"),
                             QStringLiteral("连接到已存在的进程时超时！"), QMessageBox::Ok);
    }
}

} // namespace PWindowActions
