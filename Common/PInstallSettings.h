#pragma once

#include <QString>
#include <QStringList>

// Settings of the installation that have no built-in value: service hosts, keys, domains.
//
// Each key is looked up first in the environment, then in the installation settings file:
//   - environment: "TEV_" + the key in upper case with '/' replaced by '_'
//     ("LogService/Endpoint" -> TEV_LOGSERVICE_ENDPOINT); a set variable wins even when empty;
//   - file: INI file named by TEV_SETTINGS_FILE, else /etc/tev/install.ini; a file that exists
//     but cannot be read counts as empty and is reported once (PSettingsFile.h).
// A key found nowhere gives an empty text. Values are never logged.
class PInstallSettings
{
public:
    static QString value(const QString &key);
    static bool contains(const QString &key);

    static QString filePath();
    static QString environmentName(const QString &key);
    static bool isSecret(const QString &key);

    static QStringList knownKeys();
};

namespace PInstallKeys {
// Cloud log service.
inline constexpr const char *LogEndpoint = "LogService/Endpoint";
inline constexpr const char *LogProject = "LogService/Project";
inline constexpr const char *LogAccessKeyId = "LogService/AccessKeyId";
inline constexpr const char *LogAccessKeySecret = "LogService/AccessKeySecret"; // secret

// Warehouse system server hosts per environment (host[:port], no scheme).
inline constexpr const char *VarloHostDaily = "Servers/VarloHostDaily";
inline constexpr const char *VarloHostPre = "Servers/VarloHostPre";
inline constexpr const char *VarloHostOnline = "Servers/VarloHostOnline";
// Device-management service hosts and application keys.
inline constexpr const char *OskHostDaily = "Servers/OskHostDaily";
inline constexpr const char *OskHostPre = "Servers/OskHostPre";
inline constexpr const char *OskHostOnline = "Servers/OskHostOnline";
inline constexpr const char *OskKeyTest = "Servers/OskKeyTest"; // secret
inline constexpr const char *OskKeyProduction = "Servers/OskKeyProduction"; // secret

// Network time server host.
inline constexpr const char *NetTimeServer = "NetTime/Server";

// Camera-information endpoint (full URL) and the key of the stored video password.
inline constexpr const char *CameraInfoEndpoint = "Video/CameraInfoEndpoint";
inline constexpr const char *VideoPasswordKey = "Video/PasswordKey"; // secret

// Cookie domain of the warehouse system.
inline constexpr const char *CookieDomain = "Web/CookieDomain";

// Organisation domain shared by both programs.
inline constexpr const char *OrganizationDomain = "App/OrganizationDomain";

// Outside programs of the render bridge (name looked up in PATH, or absolute path).
inline constexpr const char *ExplorerProgram = "Tools/Explorer"; // default "explorer"
inline constexpr const char *RecoverMp4Tool = "Tools/RecoverMp4"; // default "recover_mp4.exe"
inline constexpr const char *FfmpegProgram = "Tools/Ffmpeg"; // default "ffmpeg"
// Outside video player of the browser host (name looked up in PATH, or absolute path).
inline constexpr const char *VideoPlayerProgram = "Tools/VideoPlayer"; // default "ffplay"

// Remote debugging of the pages: a local port, off when empty or 0 (developer tools from the
// context menu need no port).
inline constexpr const char *RemoteDebuggingPort = "Engine/RemoteDebuggingPort";

// Companion program: its application id (reverse-domain form) and its executable.
inline constexpr const char *CompanionAppId = "Companion/AppId";
inline constexpr const char *CompanionProgram = "Companion/Program";

// Web hosts of the main program's pages: "host[:port]" (the page's own scheme is used) or a
// whole "scheme://host[:port]" base. See PInstallSites for the pages built on them.
inline constexpr const char *HomePageHost = "Hosts/HomePage";
inline constexpr const char *OfflineChinaHost = "Hosts/OfflineChina";
inline constexpr const char *OfflineSingaporeHost = "Hosts/OfflineSingapore";
inline constexpr const char *OfflineRussiaHost = "Hosts/OfflineRussia";
inline constexpr const char *AssistantProductionBase = "Assistant/ProductionBase";
inline constexpr const char *AssistantPreBase = "Assistant/PreBase";
inline constexpr const char *StaticContentHost = "Hosts/StaticContent";
inline constexpr const char *PortalHost = "Hosts/Portal"; // a bare host name, used as it is
inline constexpr const char *WarehouseHost = "Hosts/Warehouse";
inline constexpr const char *WarehouseSignInHost = "Hosts/WarehouseSignIn";
inline constexpr const char *SingaporeWarehouseHost = "Hosts/WarehouseSingapore";
inline constexpr const char *RussiaWarehouseHost = "Hosts/WarehouseRussia";
inline constexpr const char *DeliveryHost = "Hosts/Delivery";
inline constexpr const char *UserInfoHost = "Hosts/UserInfo";
inline constexpr const char *HelpPagesHost = "Hosts/HelpPages";
inline constexpr const char *WebClientHost = "Hosts/WebClient";
} // namespace PInstallKeys
