#include "PSessionBus.h"

#include "QsLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringList>

namespace {

const char kConnectionName[] = "tev-session-bus";

void logOnce(const char *cause)
{
    static QMutex lock;
    static QSet<QByteArray> seen;
    QMutexLocker locker(&lock);
    if (seen.contains(cause))
        return;
    seen.insert(cause);
    QLOG_ERROR() << "Show Window not sent: " << cause;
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

} // namespace

QString PSessionBus::objectPathFor(const QString &applicationId)
{
    const QStringList elements = elementsOf(applicationId);
    return elements.isEmpty() ? QString() : QLatin1Char('/') + elements.join(QLatin1Char('/'));
}

QString PSessionBus::interfaceFor(const QString &applicationId)
{
    const QStringList elements = elementsOf(applicationId);
    if (elements.size() < 2)
        return QString();
    const QString name = elements.join(QLatin1Char('.'));
    return name.size() > 255 ? QString() : name;
}

bool PSessionBus::sendShowWindow(const QString &applicationId)
{
    const QString path = objectPathFor(applicationId);
    const QString interface = interfaceFor(applicationId);
    if (path.isEmpty() || interface.isEmpty()) {
        logOnce(applicationId.trimmed().isEmpty() ? "no companion application id is set"
                                                  : "the companion application id names no D-Bus interface");
        return false;
    }
    const QString address = sessionBusAddress();
    if (address.isEmpty()) {
        logOnce("no session bus");
        return false;
    }
    QDBusConnection bus = QDBusConnection(QLatin1String(kConnectionName));
    if (!bus.isConnected())
        bus = QDBusConnection::connectToBus(address, QLatin1String(kConnectionName));
    if (!bus.isConnected()) {
        logOnce("the session bus cannot be reached");
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ShowWindow"));
    signal << QStringLiteral("Show Window") << applicationId.trimmed();
    if (!bus.send(signal)) {
        logOnce("the session bus refused the signal");
        return false;
    }
    return true;
}
