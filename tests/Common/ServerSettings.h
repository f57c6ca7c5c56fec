#pragma once

#include "ScopedEnv.h"

#include <QString>

namespace tevtest {

// Points the warehouse system server at host:port for the object's lifetime: the "daily"
// environment (plain HTTP) with its host setting; an empty text means no host configured.
class ServerSettings
{
public:
    explicit ServerSettings(const QString &hostPort);
    ~ServerSettings();
    ServerSettings(const ServerSettings &) = delete;
    ServerSettings &operator=(const ServerSettings &) = delete;

private:
    QString m_oldEnv;
    ScopedEnv m_host;
};

// A port on 127.0.0.1 that is bound but not listening, so connections to it are refused.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    quint16 port() const { return m_port; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

} // namespace tevtest
