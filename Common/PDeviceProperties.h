#pragma once

#include <QObject>
#include <QReadWriteLock>
#include <QString>

// Process-wide device properties, filled by the warehouse lookup (up to two requests to the
// warehouse system of about 2 s each).
//
// Where the lookup runs:
//   - The main program calls startLookup() once on the GUI thread, right after it has chosen the
//     server environment and before any window exists. The lookup then runs on a worker thread;
//     instance() returns at once on every thread, and the properties read empty until the
//     lookup has ended. The GUI thread therefore never waits for the warehouse system.
//   - Without startLookup() (the child-process program, tools) the first instance() runs the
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

private:
    PDeviceProperties();

    QString read(QString PDeviceProperties::*member) const;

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
