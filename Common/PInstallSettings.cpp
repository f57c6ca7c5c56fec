/*
 * Resolves an installation setting from its key, with the environment taking precedence over the
 * INI file. Both lookups derive the variable name through environmentName() and reach the file
 * only when that variable is unset. Nothing is cached here, so the variables and the file path are
 * evaluated again on each call. The two key tables serve isSecret() and knownKeys() only; a key
 * absent from them still resolves.
 */
#include "PInstallSettings.h"

#include "PSettingsFile.h"

namespace {
// A new key that holds a credential must be added here as well as to kKnownKeys, or isSecret()
// answers false for it.
const char *const kSecretKeys[] = {
    PInstallKeys::LogAccessKeySecret,
    PInstallKeys::OskKeyTest,
    PInstallKeys::OskKeyProduction,
    PInstallKeys::VideoPasswordKey,
};

const char *const kKnownKeys[] = {
    PInstallKeys::LogEndpoint,        PInstallKeys::LogProject,
    PInstallKeys::LogAccessKeyId,     PInstallKeys::LogAccessKeySecret,
    PInstallKeys::VarloHostDaily,     PInstallKeys::VarloHostPre,
    PInstallKeys::VarloHostOnline,    PInstallKeys::OskHostDaily,
    PInstallKeys::OskHostPre,         PInstallKeys::OskHostOnline,
    PInstallKeys::OskKeyTest,         PInstallKeys::OskKeyProduction,
    PInstallKeys::NetTimeServer,      PInstallKeys::CameraInfoEndpoint,
    PInstallKeys::VideoPasswordKey,   PInstallKeys::CookieDomain,
    PInstallKeys::OrganizationDomain, PInstallKeys::ExplorerProgram,
    PInstallKeys::RecoverMp4Tool,     PInstallKeys::FfmpegProgram,
    PInstallKeys::VideoPlayerProgram, PInstallKeys::CompanionAppId,
    PInstallKeys::CompanionProgram,   PInstallKeys::HomePageHost,
    PInstallKeys::RemoteDebuggingPort,
    PInstallKeys::OfflineChinaHost,   PInstallKeys::OfflineSingaporeHost,
    PInstallKeys::OfflineRussiaHost,  PInstallKeys::AssistantProductionBase,
    PInstallKeys::AssistantPreBase,   PInstallKeys::StaticContentHost,
    PInstallKeys::PortalHost,         PInstallKeys::WarehouseHost,
    PInstallKeys::WarehouseSignInHost, PInstallKeys::SingaporeWarehouseHost,
    PInstallKeys::RussiaWarehouseHost, PInstallKeys::DeliveryHost,
    PInstallKeys::UserInfoHost,       PInstallKeys::HelpPagesHost,
    PInstallKeys::WebClientHost,
};
} // namespace

QString PInstallSettings::filePath()
{
    // Set but empty counts as unset here, unlike the variables of single keys, where an empty
    // value wins.
    const QByteArray fromEnv = qgetenv("TEV_SETTINGS_FILE");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral("/etc/tev/install.ini");
}

QString PInstallSettings::environmentName(const QString &key)
{
    // "Servers/OskKeyTest" becomes TEV_SERVERS_OSKKEYTEST. Keys that differ only in letter case,
    // or in '/' against '_', share one variable.
    QString name = QStringLiteral("TEV_") + key.toUpper();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

bool PInstallSettings::contains(const QString &key)
{
    // A variable set to an empty text makes this true while value() returns an empty text.
    if (qEnvironmentVariableIsSet(environmentName(key).toLatin1().constData()))
        return true;
    const std::unique_ptr<const QSettings> file = PSettingsFile::open(filePath());
    return file && file->contains(key);
}

QString PInstallSettings::value(const QString &key)
{
    const QByteArray envName = environmentName(key).toLatin1();
    if (qEnvironmentVariableIsSet(envName.constData()))
        return qEnvironmentVariable(envName.constData());
    return PSettingsFile::value(filePath(), key).toString();
}

bool PInstallSettings::isSecret(const QString &key)
{
    // The comparison is exact, letter case included, so pass keys as PInstallKeys spells them.
    for (const char *secret : kSecretKeys) {
        if (key == QLatin1String(secret))
            return true;
    }
    return false;
}

QStringList PInstallSettings::knownKeys()
{
    QStringList keys;
    for (const char *key : kKnownKeys)
        keys << QString::fromLatin1(key);
    return keys;
}
