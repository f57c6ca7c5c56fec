#pragma once

#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>

// Process-wide device properties, filled by the warehouse lookup (up to two requests to the
// warehouse system of about 2 s each).
//
// Where the lookup runs:
//   - The main program calls startLookup() once on the GUI thread, right after it has chosen the
//     server environment and before any window exists. The lookup then runs on a worker thread;
//     instance() returns at once on every thread, and the properties read empty until the
//     lookup has ended. The GUI thread therefore never waits for the warehouse system.
//   - The child-process program takes the main program's result (adopt()) before anything
//     asks for the properties.
//   - Otherwise (tools, a child started without that result) the first instance() runs the
//     lookup on the calling thread and blocks until it has ended; other threads asking
//     meanwhile wait for it too.
class PDeviceProperties : public QObject
{
    Q_OBJECT
public slots:
    QString getLocalIp() const;
    QString getMac() const;
    QString getUdid() const;
    QString getCountry() const;
    QString getHostName() const;
    QString getExternalIp() const;
    QString getWarehouseId() const;
    QString getWarehouseCode() const;
    QString getWarehouseName() const;
    // Runs the lookup again and overwrites the properties it finds.
    void refresh();
    // The single instance; without startLookup() the first call blocks for the lookup.
    static PDeviceProperties *instance();
    // Creates the instance now and runs its lookup on a worker thread; later calls, and calls
    // after instance(), do nothing.
    static void startLookup();
    // Waits at most timeoutMs for a lookup started by startLookup(); true when none is running.
    static bool waitForLookup(int timeoutMs);
    // Runs fn once the lookup started by startLookup() has ended, on the lookup's thread; at
    // once on the calling thread when none is running.
    static void whenLookupEnded(std::function<void()> fn);
    // The instance once its lookup has ended; null while the lookup runs or when no instance
    // exists. Never waits and never starts a lookup.
    static PDeviceProperties *lookedUp();
    // Creates the instance with these properties (keyed as the lookup's record: "ip", "mac",
    // "UDID", "country", "hostname", "externalIp", "warehouseId", "warehouseCode",
    // "warehouseName") in place of a lookup of its own; false, changing nothing, when the
    // instance exists already.
    static bool adopt(const QVariantMap &properties);
    // The nine properties under the keys adopt() takes.
    QVariantMap values() const;

private:
    PDeviceProperties();

    // The lookup record's key of each property, in the record's order.
    using Key = QPair<const char *, QString PDeviceProperties::*>;
    static const QVector<Key> &keys();

    QString read(QString PDeviceProperties::*member) const;
    // Sets the properties whose keys are present; the others keep their values.
    void assign(const QVariantMap &found);

    mutable QReadWriteLock m_lock;
    QString m_localIp;
    QString m_mac;
    QString m_udid;
    QString m_country;
    QString m_hostName;
    QString m_externalIp;
    QString m_warehouseId;
    QString m_warehouseCode;
    QString m_warehouseName;
};
