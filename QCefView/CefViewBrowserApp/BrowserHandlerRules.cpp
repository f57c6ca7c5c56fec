/*
 * Answers the browser handler's questions without touching the engine: menu labels, zoom steps,
 * the treatment of a URL, the error page, the video server's credentials and reloads after a
 * crash. For the credentials, readVideoAccount loads the stored texts, isVideoServer compares the
 * server with the host that asks, and decryptStoredPassword turns the stored password into plain
 * text. CrashReloadLimit is the one part that remembers earlier calls.
 */
#include "BrowserHandlerRules.h"

#include "PCryptoUtil.h"
#include "PSettingsFile.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace browserrules {

namespace {

struct LabelPair
{
    int commandId;
    const char *english;
    const char *chinese; // UTF-8
};

// Menu order: reload, developer tools, clear cookies, zoom in, zoom out, restore.
const LabelPair kEntries[] = {
    { kCmdReload, "&Reload", "&刷新(重新加载)" },
    { kCmdDevTools, "&Dev Tools", "&开发者工具" },
    { kCmdClearCookies, "&Clear Cookies", "&清除浏览器Cookies" },
    { kCmdZoomIn, "&Zoom In", "&放大" },
    { kCmdZoomOut, "&Zoom Out", "&缩小" },
    { kCmdZoomRestore, "&Restore", "&还原" },
};

// Case-sensitive, anywhere in the URL.
const char *const kDownloadFragments[] = {
    "api/loading/manage/packagelist/downLoad", "api/goodsInfo/exportGoodsMaterial",
    "api/goodsInfo/dl/consumable/template",    "api/packageMaterial/dl/pk/template",
    "api/packageMaterial/dl/consume/template", "api/carrierGroup/dl/template",
};

const char kErrorPage[] = "<html><body bgcolor=\"white\"><h2>Failed to load URL: %1 </h2>"
                          "<h2>Error: %2(%3)</h2></body></html>";

const int kErrAborted = -3;
const int kErrUnknownUrlScheme = -302;
const int kCipherBlock = 16;

} // namespace

bool isOwnCommand(int commandId)
{
    // Relies on these two being the lowest and highest of the own command numbers; a new command
    // must be numbered between them.
    return commandId >= kCmdExitFullscreen && commandId <= kCmdZoomRestore;
}

QList<MenuEntry> contextMenuEntries(QLocale::Language language)
{
    const bool chinese = language == QLocale::Chinese;
    QList<MenuEntry> entries;
    for (const LabelPair &entry : kEntries) {
        entries.append(
            { entry.commandId, QString::fromUtf8(chinese ? entry.chinese : entry.english) });
    }
    return entries;
}

bool applyZoomCommand(int commandId, double &factor)
{
    switch (commandId) {
    case kCmdZoomIn:
        // The limit is tested before the step, so a factor half a step below kZoomMax still moves
        // a whole step. False means that the factor is unchanged.
        if (factor >= kZoomMax)
            return false;
        factor += kZoomStep;
        return true;
    case kCmdZoomOut:
        if (factor <= kZoomMin)
            return false;
        factor -= kZoomStep;
        return true;
    case kCmdZoomRestore:
        factor = 1.0;
        return true;
    default:
        return false;
    }
}

QString zoomPercentText(double factor)
{
    // Rounding to no decimals hides the binary error of repeated steps: 1.1 * 100 is slightly
    // above 110 and still gives "110%".
    return QString::number(factor * 100, 'f', 0) + QLatin1Char('%');
}

bool isDownloadPopup(const QString &targetUrl)
{
    for (const char *fragment : kDownloadFragments) {
        if (targetUrl.contains(QLatin1String(fragment), Qt::CaseSensitive))
            return true;
    }
    return false;
}

Route routeOf(const QString &url)
{
    if (url.startsWith(QLatin1String("chirratalk://"), Qt::CaseInsensitive))
        return Route::DesktopOpener;
    if (url.startsWith(QLatin1String("varlo://native/"), Qt::CaseInsensitive))
        return Route::NativePlay;
    if (url.startsWith(QLatin1String("varlo://"), Qt::CaseInsensitive))
        return Route::CloudPlay;
    return Route::None;
}

bool showsErrorPage(int errorCode)
{
    // Every other code gives true, even 0, so this is a question to ask only after a failed load.
    return errorCode != kErrAborted && errorCode != kErrUnknownUrlScheme;
}

QString errorPage(const QString &failedUrl, const QString &errorText, int errorCode)
{
    // One multi-argument substitution, so markers inside the URL ("%20") stay as they are.
    return QString::fromLatin1(kErrorPage)
        .arg(failedUrl.toHtmlEscaped(), errorText.toHtmlEscaped(), QString::number(errorCode));
}

QString proposedDownloadName(const QString &suggestedName)
{
    // A dot anywhere counts as an extension: "scan.v2" stays, "scan" becomes "scan.jpg", and an
    // empty name becomes ".jpg".
    if (suggestedName.contains(QLatin1Char('.')))
        return suggestedName;
    return suggestedName + QStringLiteral(".jpg");
}

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/TevConfig.ini");
}

VideoAccount readVideoAccount(const QString &settingsFile)
{
    VideoAccount account;
    const std::unique_ptr<const QSettings> settings = PSettingsFile::open(settingsFile);
    if (!settings)
        return account;
    // QSettings ignores the leading slash: this is the key FtpServer in the group Video. A missing
    // key gives an empty text.
    account.server = settings->value(QStringLiteral("/Video/FtpServer")).toString();
    account.account = settings->value(QStringLiteral("/Video/FtpAccount")).toString();
    account.storedPassword = settings->value(QStringLiteral("/Video/sec_FtpPassword")).toString();
    return account;
}

QString serverHost(const QString &server)
{
    const QString value = server.trimmed();
    if (value.isEmpty())
        return QString();
    // A bare "host" or "host:port/path" is read as the authority of a scheme-less URL.
    const QUrl url(value.contains(QLatin1String("://")) ? value : QStringLiteral("//") + value);
    const QString host = url.host();
    return host.isEmpty() ? value : host;
}

bool isVideoServer(const VideoAccount &account, const QString &challengeHost)
{
    const QString host = serverHost(account.server);
    // The empty check keeps an unset server from matching an empty challenge host. Port and path
    // play no part.
    return !host.isEmpty() && host.compare(challengeHost, Qt::CaseInsensitive) == 0;
}

bool decryptStoredPassword(const QString &storedPassword, const QString &key, QString &password)
{
    // Characters that are not hexadecimal digits are skipped.
    const QByteArray cipher = QByteArray::fromHex(storedPassword.toUtf8());
    // The cipher must be whole blocks: 32 hex digits make 16 bytes and pass, 30 digits make 15 and
    // fail, leaving `password` untouched. True vouches for the sizes only, not for the key being
    // the right one.
    if (key.size() != kCipherBlock || cipher.isEmpty() || cipher.size() % kCipherBlock != 0)
        return false;
    password = PCryptoUtil::AES128_EBC_decodeText(cipher, key);
    return true;
}

bool CrashReloadLimit::allowReload(int64_t nowMs)
{
    // Times are stored oldest first, so nowMs must not run backwards. With a limit of 2 and a
    // window of 1000 ms, reloads at 0 and 400 block one at 900; at 1000 the first has expired and
    // the reload is allowed. Refused attempts are not stored and so do not lengthen the wait.
    while (!m_reloads.empty() && nowMs - m_reloads.front() >= m_windowMs)
        m_reloads.pop_front();
    if (static_cast<int>(m_reloads.size()) >= m_maxReloads)
        return false;
    m_reloads.push_back(nowMs);
    return true;
}

} // namespace browserrules
