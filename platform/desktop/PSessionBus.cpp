/*
 * Sends one D-Bus signal with a bounded wait for the bus socket. sendShowWindow() derives path and
 * interface from the id, finds the bus address, probes the socket with a raw greeting and only
 * then lets Qt connect; a step that fails reports its cause and ends the call. The connection is
 * kept under a fixed name, so later calls reuse it and skip the probe while it stays up.
 */
#include "PSessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kConnectionName[] = "tev-session-bus";

// Hands the cause to the caller the first time it occurs, so that each is logged once.
void reportOnce(const char *cause, QString *firstFailure)
{
    static QMutex lock;
    static QSet<QByteArray> seen;
    // The set lives as long as the process, and the lock lets several threads report. A cause
    // counts as seen even when the caller passed no firstFailure.
    QMutexLocker locker(&lock);
    if (seen.contains(cause))
        return;
    seen.insert(cause);
    if (firstFailure)
        *firstFailure = QString::fromLatin1(cause);
}

// The id's dot-separated elements made valid for D-Bus names: [A-Za-z0-9_], not starting with
// a digit.
QStringList elementsOf(const QString &applicationId)
{
    QStringList elements;
    for (QString element : applicationId.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        for (QChar &c : element) {
            const ushort u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                || u == '_';
            if (!ok)
                c = QLatin1Char('_');
        }
        // Empty parts were skipped, so at(0) exists. "com.3d-tools.tev" becomes com, _3d_tools and
        // tev.
        if (element.at(0).isDigit())
            element.prepend(QLatin1Char('_'));
        elements << element;
    }
    return elements;
}

// The session bus's address from the environment or the user's runtime folder; empty when
// there is none. QDBusConnection::sessionBus() is not used: without an address libdbus would
// autolaunch a bus.
QString sessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo(socket).exists())
        return QStringLiteral("unix:path=") + socket;
    return QString();
}

constexpr int kAnswerWithinMs = 300;

// Whether the first unix socket of a bus address answers the authentication greeting within
// kAnswerWithinMs. Qt D-Bus registers on the bus without a time-out: a socket that accepts and
// never answers would hold the caller (and the program's exit) for ever. Addresses of other
// transports are not checked.
bool answersInTime(const QString &address)
{
    QByteArray path;
    bool abstract = false;
    // Only the first entry of the list is examined. Its path or abstract name is percent-decoded,
    // as D-Bus addresses escape special bytes.
    for (const QString &one : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!one.startsWith(QLatin1String("unix:")))
            return true;
        for (const QString &pair : one.mid(5).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int eq = pair.indexOf(QLatin1Char('='));
            const QString key = pair.left(eq);
            if (key == QLatin1String("path") || key == QLatin1String("abstract")) {
                path = QByteArray::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
                abstract = key == QLatin1String("abstract");
            }
        }
        break;
    }
    sockaddr_un target = {};
    target.sun_family = AF_UNIX;
    // An abstract name starts after a leading zero byte, which the zeroed struct supplies. The >=
    // keeps one byte spare for the terminator of a path.
    const int offset = abstract ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= int(sizeof target.sun_path))
        return false;
    std::memcpy(target.sun_path + offset, path.constData(), size_t(path.size()));
    // The exact length matters for abstract names, where further zero bytes would count as part of
    // the name.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), length) == 0
        || errno == EAGAIN || errno == EINPROGRESS) {
        // D-Bus authentication opens with a zero byte, then sends the user id as hex of its
        // decimal text: 1000 goes out as 31303030.
        const QByteArray greeting = QByteArray(1, '\0') + "AUTH EXTERNAL "
            + QByteArray::number(uint(::getuid())).toHex() + "\r\n";
        // Each of the two waits has its own limit, so the probe can take about 600 ms.
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        pollfd wait = { fd, POLLOUT, 0 };
        if (::poll(&wait, 1, kAnswerWithinMs) == 1
            && ::send(fd, greeting.constData(), size_t(greeting.size()), MSG_NOSIGNAL)
                == greeting.size()) {
            wait = { fd, POLLIN, 0 };
            char reply[64];
            // The content of the reply does not matter, even a refusal counts; recv() gives 0 when
            // the peer has closed.
            answered = ::poll(&wait, 1, kAnswerWithinMs) == 1
                && ::recv(fd, reply, sizeof reply, 0) > 0;
        }
    }
    ::close(fd);
    return answered;
}

} // namespace

QString PSessionBus::objectPathFor(const QString &applicationId)
{
    const QStringList elements = elementsOf(applicationId);
    return elements.isEmpty() ? QString() : QLatin1Char('/') + elements.join(QLatin1Char('/'));
}

QString PSessionBus::interfaceFor(const QString &applicationId)
{
    const QStringList elements = elementsOf(applicationId);
    // D-Bus interface names need at least two elements and at most 255 characters, so the id "tev"
    // has an object path but no interface.
    if (elements.size() < 2)
        return QString();
    const QString name = elements.join(QLatin1Char('.'));
    return name.size() > 255 ? QString() : name;
}

bool PSessionBus::sendShowWindow(const QString &applicationId, QString *firstFailure)
{
    const QString path = objectPathFor(applicationId);
    const QString interface = interfaceFor(applicationId);
    if (path.isEmpty() || interface.isEmpty()) {
        reportOnce(applicationId.trimmed().isEmpty()
                       ? "no companion application id is set"
                       : "the companion application id names no D-Bus interface",
                   firstFailure);
        return false;
    }
    const QString address = sessionBusAddress();
    if (address.isEmpty()) {
        reportOnce("no session bus", firstFailure);
        return false;
    }
    // Looks up an earlier connection by name; with none stored the object is simply not connected.
    QDBusConnection bus = QDBusConnection(QLatin1String(kConnectionName));
    if (!bus.isConnected()) {
        if (!answersInTime(address)) {
            reportOnce("the session bus does not answer", firstFailure);
            return false;
        }
        bus = QDBusConnection::connectToBus(address, QLatin1String(kConnectionName));
    }
    // connectToBus() returns whatever is stored under the name, so a dead connection must be
    // removed before a later call can open a new one.
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(QLatin1String(kConnectionName)); // try anew next time
        reportOnce("the session bus cannot be reached", firstFailure);
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ShowWindow"));
    // The id is sent as given, only trimmed: "my-app.tev" travels unchanged while the path is
    // /my_app/tev.
    signal << QStringLiteral("Show Window") << applicationId.trimmed();
    if (!bus.send(signal)) {
        reportOnce("the session bus refused the signal", firstFailure);
        return false;
    }
    return true;
}
