/*
 * Selects the "daily" environment and its host for the object's lifetime; m_oldEnv is read before
 * the switch.
 */
#include "ServerSettings.h"

#include "PEnvUtil.h"

namespace tevtest {

ServerSettings::ServerSettings(const QString &hostPort)
    : m_oldEnv(PEnvUtil::getEnv()), m_host("TEV_SERVERS_VARLOHOSTDAILY", hostPort.toLatin1())
{
    PEnvUtil::setEnv(QStringLiteral("daily"));
}

ServerSettings::~ServerSettings()
{
    PEnvUtil::setEnv(m_oldEnv);
}

} // namespace tevtest
