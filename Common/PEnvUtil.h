#pragma once

#include <QObject>
#include <QString>

// The server environment the process works against ("daily", "pre" or "online") and the base
// URLs of the warehouse system server and the device-management service for it.
//
// Hosts and application keys are installation settings (PInstallSettings); a base URL or key
// whose setting is missing is empty, so callers can tell that the service is not configured. A
// host setting may also hold a whole base "scheme://host[:port]", which is used as it is.
class PEnvUtil : public QObject
{
    Q_OBJECT
public:
    explicit PEnvUtil(QObject *parent = nullptr);

    // Accepts exactly "daily", "pre" or "online"; anything else (other letter case, empty) is
    // ignored. Called once at start-up, before any server is contacted.
    static void setEnv(QString env);
    static QString getEnv();

    // "http://<host>:7001" (daily), "https://<host>" (pre, online); no trailing slash.
    static QString getVarloUrl();
    // "http://<host>" (daily), "https://<host>" (pre, online); no trailing slash.
    static QString getOskUrl();
    // The device-management application key with its suffix: test key + "|31" (daily),
    // production key + "|1001" (otherwise).
    static QString getOskKey();

    static QString ENV;
};
