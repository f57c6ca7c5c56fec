/*
 * Turns the chosen server environment into service addresses and an application key. setEnv()
 * stores the name in the shared static ENV, currentEnv() maps it to an enum on each call, and the
 * getters pick their setting by it. No result is cached, so a getter follows a later change of
 * ENV.
 */
#include "PEnvUtil.h"

#include "PInstallSettings.h"
#include "PInstallSites.h"

#include <QUrl>

QString PEnvUtil::ENV = QStringLiteral("online");

namespace {

enum class Env { Daily, Pre, Online };

// ENV is a public static that can also be assigned directly; a text other than "daily" or "pre"
// counts as online.
Env currentEnv()
{
    if (PEnvUtil::ENV == QLatin1String("daily"))
        return Env::Daily;
    if (PEnvUtil::ENV == QLatin1String("pre"))
        return Env::Pre;
    return Env::Online;
}

QString baseUrl(const char *scheme, const char *hostKey, const char *portSuffix = "")
{
    const QString host = PInstallSettings::value(QLatin1String(hostKey)).trimmed();
    if (host.isEmpty())
        return QString();
    // A whole base ("scheme://host[:port]", a local test server) is taken as it is.
    if (host.contains(QLatin1String("://")))
        return PInstallSites::base(hostKey, scheme);
    // A host setting that names its own port (a local test server) keeps it.
    const bool ownPort = QUrl(QLatin1String("//") + host).port() != -1;
    return QLatin1String(scheme) + QLatin1String("://") + host
        + QLatin1String(ownPort ? "" : portSuffix);
}

} // namespace

PEnvUtil::PEnvUtil(QObject *parent) : QObject(parent) { }

void PEnvUtil::setEnv(QString env)
{
    if (env.isEmpty())
        return;
    if (env == QLatin1String("daily") || env == QLatin1String("pre")
        || env == QLatin1String("online"))
        ENV = env;
}

QString PEnvUtil::getEnv()
{
    return ENV;
}

QString PEnvUtil::getVarloUrl()
{
    switch (currentEnv()) {
    case Env::Daily:
        return baseUrl("http", PInstallKeys::VarloHostDaily, ":7001");
    case Env::Pre:
        return baseUrl("https", PInstallKeys::VarloHostPre);
    case Env::Online:
        break;
    }
    return baseUrl("https", PInstallKeys::VarloHostOnline);
}

QString PEnvUtil::getOskUrl()
{
    switch (currentEnv()) {
    case Env::Daily:
        return baseUrl("http", PInstallKeys::OskHostDaily);
    case Env::Pre:
        return baseUrl("https", PInstallKeys::OskHostPre);
    case Env::Online:
        break;
    }
    return baseUrl("https", PInstallKeys::OskHostOnline);
}

QString PEnvUtil::getOskKey()
{
    const bool daily = currentEnv() == Env::Daily;
    const QString key = PInstallSettings::value(
        QLatin1String(daily ? PInstallKeys::OskKeyTest : PInstallKeys::OskKeyProduction));
    // Tested before the suffix is added, since a bare "|31" would look like a configured key.
    if (key.isEmpty())
        return QString();
    return key + QLatin1String(daily ? "|31" : "|1001");
}
