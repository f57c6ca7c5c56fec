#pragma once

// The decisions of the browser client that need no engine: context-menu entries and zoom steps,
// download pop-ups, URL scheme routing, the load error page, proposed download names, the video
// service account for authentication challenges, and the renderer-crash reload limit.

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <deque>

namespace browserrules {

// ---- Page context menu ----

enum ContextMenuCommand {
    kCmdExitFullscreen = 26501,
    kCmdDevTools = 26502,
    kCmdReload = 26503,
    kCmdClearCookies = 26504,
    kCmdZoomIn = 26505,
    kCmdZoomOut = 26506,
    kCmdZoomRestore = 26507,
};

struct MenuEntry
{
    int commandId;
    QString label; // '&' marks the mnemonic
};

bool isOwnCommand(int commandId);
// The six appended entries in menu order; Chinese labels for a Chinese language (any country).
QList<MenuEntry> contextMenuEntries(QLocale::Language language);

constexpr double kZoomStep = 0.25;
constexpr double kZoomMin = 0.25;
constexpr double kZoomMax = 5.0;
// One zoom command on factor; false when the step is ignored at the end of the range.
bool applyZoomCommand(int commandId, double &factor);
// "125%": the factor times 100 without decimals.
QString zoomPercentText(double factor);

// ---- Navigation ----

// The pop-up target is one of the warehouse system's download addresses.
bool isDownloadPopup(const QString &targetUrl);

enum class Route { None, DesktopOpener, NativePlay, CloudPlay };
// "chirratalk://", "varlo://native/", "varlo://", tested in that order, in any letter case.
Route routeOf(const QString &url);

// Aborted loads and unknown schemes show no error page.
bool showsErrorPage(int errorCode);
// The built-in error page; URL and error text are HTML-escaped.
QString errorPage(const QString &failedUrl, const QString &errorText, int errorCode);

// ---- Downloads ----

// A suggested name without any dot gets ".jpg".
QString proposedDownloadName(const QString &suggestedName);

// ---- HTTP authentication ----

// The "/Video" account of "TevConfig.ini".
struct VideoAccount
{
    QString server;
    QString account;
    QString storedPassword; // hexadecimal AES-128-ECB cipher text
};

// "TevConfig.ini" in the per-user data folder.
QString settingsFilePath();
// An empty account when the file is missing or cannot be read (PSettingsFile).
VideoAccount readVideoAccount(const QString &settingsFile);
// The host named by a "FtpServer" value: a bare host, host:port, or a URL.
QString serverHost(const QString &server);
// The challenge comes from the configured server (host compared without regard to case).
bool isVideoServer(const VideoAccount &account, const QString &challengeHost);
// Decrypts the stored password with the 16-character key; false when it cannot be decrypted
// (wrong key length, no whole cipher blocks).
bool decryptStoredPassword(const QString &storedPassword, const QString &key, QString &password);

// ---- Renderer crashes ----

// A renderer that keeps ending is reloaded at most `maxReloads` times within `windowMs`.
class CrashReloadLimit
{
public:
    static constexpr int kMaxReloads = 3;
    static constexpr int64_t kWindowMs = 60000;

    explicit CrashReloadLimit(int maxReloads = kMaxReloads, int64_t windowMs = kWindowMs)
        : m_maxReloads(maxReloads), m_windowMs(windowMs)
    {
    }
    // Records a crash at nowMs (a monotonic clock); true when the page may be reloaded.
    bool allowReload(int64_t nowMs);

private:
    int m_maxReloads;
    int64_t m_windowMs;
    std::deque<int64_t> m_reloads;
};

} // namespace browserrules
