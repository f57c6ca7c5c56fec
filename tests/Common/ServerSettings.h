#pragma once

#include "ClosedPort.h"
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

} // namespace tevtest
