#include "BrowserHandlerRules.h"

#include "PCryptoUtil.h"
#include "QtPrinters.h"

#include "OutputCapture.h"
#include "SettingsReports.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace browserrules;

namespace {

QStringList labelsOf(const QList<MenuEntry> &entries)
{
    QStringList labels;
    for (const MenuEntry &entry : entries)
        labels.append(entry.label);
    return labels;
}

} // namespace

TEST(ContextMenuRules, EntriesInMenuOrderWithLabelsPerLanguage)
{
    const QList<MenuEntry> english = contextMenuEntries(QLocale::English);
    QList<int> ids;
    for (const MenuEntry &entry : english)
        ids.append(entry.commandId);
    EXPECT_EQ(ids, (QList<int>{ 26503, 26502, 26504, 26505, 26506, 26507 }));
    EXPECT_EQ(labelsOf(english),
              (QStringList{ "&Reload", "&Dev Tools", "&Clear Cookies", "&Zoom In", "&Zoom Out",
                            "&Restore" }));

    EXPECT_EQ(labelsOf(contextMenuEntries(QLocale::Chinese)),
              (QStringList{ QString::fromUtf8("&刷新(重新加载)"), QString::fromUtf8("&开发者工具"),
                            QString::fromUtf8("&清除浏览器Cookies"), QString::fromUtf8("&放大"),
                            QString::fromUtf8("&缩小"), QString::fromUtf8("&还原") }));

    // Any language other than Chinese gets the English labels, the neutral C locale included.
    for (QLocale::Language other : { QLocale::Russian, QLocale::Japanese, QLocale::C })
        EXPECT_EQ(labelsOf(contextMenuEntries(other)), labelsOf(english)) << other;
}

TEST(ContextMenuRules, OwnCommandsAre26501To26507)
{
    EXPECT_FALSE(isOwnCommand(26500));
    // The range starts one below the lowest id in the menu, so 26501 is accepted though no entry
    // uses it.
    for (int id = 26501; id <= 26507; ++id)
        EXPECT_TRUE(isOwnCommand(id)) << id;
    EXPECT_FALSE(isOwnCommand(26508));
    EXPECT_FALSE(isOwnCommand(100)); // an engine command such as "back"
}

TEST(ContextMenuRules, ZoomStepsStopAtTheEndsOfTheRange)
{
    double factor = 1.0;
    QStringList reported;
    // Steps are 0.25, so 16 of them lead from 1.0 to 5.0. Quarters are exact in binary, which is
    // why the factors can be compared with plain equality.
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(applyZoomCommand(kCmdZoomIn, factor)) << i;
        reported.append(zoomPercentText(factor));
    }
    EXPECT_EQ(factor, 5.0);
    EXPECT_EQ(reported.first(), "125%");
    EXPECT_EQ(reported.last(), "500%");
    // At the limit the command returns false and leaves the factor alone, so the caller has no
    // change to report.
    EXPECT_FALSE(applyZoomCommand(kCmdZoomIn, factor));
    EXPECT_EQ(factor, 5.0);

    factor = 1.0;
    reported.clear();
    // Three steps down reach the lower end: 0.75, 0.5, 0.25.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(applyZoomCommand(kCmdZoomOut, factor));
        reported.append(zoomPercentText(factor));
    }
    EXPECT_EQ(reported, (QStringList{ "75%", "50%", "25%" }));
    EXPECT_FALSE(applyZoomCommand(kCmdZoomOut, factor));
    EXPECT_EQ(factor, 0.25);

    factor = 4.75;
    // 4.75 plus one step lands exactly on the limit and still counts as a change.
    EXPECT_TRUE(applyZoomCommand(kCmdZoomIn, factor));
    EXPECT_EQ(factor, 5.0);

    // Restore always reports, even at 1.0.
    EXPECT_TRUE(applyZoomCommand(kCmdZoomRestore, factor));
    EXPECT_EQ(factor, 1.0);
    EXPECT_TRUE(applyZoomCommand(kCmdZoomRestore, factor));
    EXPECT_EQ(zoomPercentText(factor), "100%");

    // A command that isn't about zoom is turned down without touching the factor.
    EXPECT_FALSE(applyZoomCommand(kCmdReload, factor));
    EXPECT_EQ(factor, 1.0);
}

TEST(NavigationRules, DownloadFragmentsAnywhereButCaseSensitive)
{
    const char *const fragments[] = {
        "api/loading/manage/packagelist/downLoad", "api/goodsInfo/exportGoodsMaterial",
        "api/goodsInfo/dl/consumable/template",    "api/packageMaterial/dl/pk/template",
        "api/packageMaterial/dl/consume/template", "api/carrierGroup/dl/template",
    };
    for (const char *fragment : fragments) {
        const QString f = QString::fromLatin1(fragment);
        EXPECT_TRUE(isDownloadPopup("https://wms.example.com/" + f + "?id=1")) << fragment;
        // The fragment counts in the query as well as in the path.
        EXPECT_TRUE(isDownloadPopup("https://wms.example.com/page?next=" + f)) << fragment;
        // Every fragment has capitals; written in lower case it is an ordinary pop-up.
        EXPECT_FALSE(isDownloadPopup("https://wms.example.com/" + f.toLower())) << fragment;
    }
    EXPECT_FALSE(isDownloadPopup("https://wms.example.com/api/goodsinfo/exportgoodsmaterial"));
    // Sharing the "api/goodsInfo/" part isn't enough; the whole fragment must occur.
    EXPECT_FALSE(isDownloadPopup("https://wms.example.com/api/goodsInfo/list"));
    EXPECT_FALSE(isDownloadPopup(""));
}

TEST(NavigationRules, SchemeRoutingInAnyLetterCase)
{
    // The scheme must open the URL and be followed by "://". Within varlo, "native/" with its
    // slash selects native play and everything else goes to cloud play, so the native prefix has
    // to be tested first.
    struct Case
    {
        const char *url;
        Route route;
    } cases[] = {
        { "chirratalk://chat?user=1", Route::DesktopOpener },
        { "ChirraTalk://chat", Route::DesktopOpener },
        { "varlo://native/abc", Route::NativePlay },
        { "VARLO://NATIVE/abc", Route::NativePlay },
        { "varlo://cloud.example.com/a.mp4", Route::CloudPlay },
        { "Varlo://native", Route::CloudPlay }, // no slash after "native"
        { "varlo:native/abc", Route::None },
        { "xvarlo://native/abc", Route::None },
        { "http://example.com/varlo://native/", Route::None },
        { "chirratalk:chat", Route::None },
        { "", Route::None },
    };
    for (const Case &c : cases)
        EXPECT_EQ(routeOf(QString::fromLatin1(c.url)), c.route) << c.url;
}

TEST(NavigationRules, ErrorPageEscapesUrlAndTextAndKeepsMarkers)
{
    // These two codes suppress the error page; the others tried, 0 included, show it.
    EXPECT_FALSE(showsErrorPage(-3));
    EXPECT_FALSE(showsErrorPage(-302));
    for (int code : { -105, -2, -102, -6, 0 })
        EXPECT_TRUE(showsErrorPage(code)) << code;

    EXPECT_EQ(errorPage("http://nohost.invalid/", "net::ERR_NAME_NOT_RESOLVED", -105),
              "<html><body bgcolor=\"white\"><h2>Failed to load URL: http://nohost.invalid/ </h2>"
              "<h2>Error: net::ERR_NAME_NOT_RESOLVED(-105)</h2></body></html>");

    // The URL contains "%1", which would be replaced by a later value if the page were filled with
    // chained arg() calls. It must come out unchanged, while the tags, quotes and ampersands are
    // escaped.
    const QString page = errorPage("http://h/<script>alert(1)</script>?a=1&b=\"2\"%20%1",
                                   "<b>bad</b> & worse", -7);
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_FALSE(page.contains("<b>"));
    EXPECT_TRUE(page.contains("http://h/&lt;script&gt;alert(1)&lt;/script&gt;?a=1&amp;b="
                              "&quot;2&quot;%20%1 </h2>"));
    EXPECT_TRUE(page.contains("<h2>Error: &lt;b&gt;bad&lt;/b&gt; &amp; worse(-7)</h2>"));
}

TEST(DownloadRules, NameWithoutDotGetsJpg)
{
    // A dot anywhere, even first or last, counts as an extension and keeps the name. An empty name
    // has none and becomes ".jpg".
    struct Case
    {
        const char *suggested;
        const char *proposed;
    } cases[] = {
        { "photo", "photo.jpg" },   { "photo.png", "photo.png" },
        { ".profile", ".profile" }, { "notes 2.final", "notes 2.final" },
        { "name.", "name." },       { "", ".jpg" },
        { "报表", "报表.jpg" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(proposedDownloadName(QString::fromUtf8(c.suggested)),
                  QString::fromUtf8(c.proposed))
            << c.suggested;
    }
}

TEST(AuthRules, ReadsTheVideoGroupOfTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TevConfig.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("/Main/LogLevel", "TRACE");
        settings.setValue("/Video/FtpServer", "video.example.com");
        settings.setValue("/Video/FtpAccount", "viewer");
        settings.setValue("/Video/sec_FtpPassword", "00ff");
    }
    const VideoAccount account = readVideoAccount(path);
    EXPECT_EQ(account.server, "video.example.com");
    EXPECT_EQ(account.account, "viewer");
    EXPECT_EQ(account.storedPassword, "00ff");

    const VideoAccount missing = readVideoAccount(dir.filePath("absent.ini"));
    EXPECT_TRUE(missing.server.isEmpty());
    EXPECT_TRUE(missing.account.isEmpty());
    EXPECT_TRUE(missing.storedPassword.isEmpty());

    // A file that cannot be read gives no account and is reported once.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    const QString folder = dir.filePath("folder.ini");
    tevtest::OutputCapture err(2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(readVideoAccount(folder).server.isEmpty());
    const std::string output = err.stop();
    EXPECT_EQ(tevtest::settingsReports(output, folder).size(), 1) << output;
}

TEST(AuthRules, ServerValueReducedToItsHost)
{
    struct Case
    {
        const char *server;
        const char *challengeHost;
        bool answered;
    } cases[] = {
        { "video.example.com", "video.example.com", true },
        { "Video.Example.COM", "video.example.com", true },
        { " video.example.com ", "video.example.com", true },
        { "video.example.com:21", "video.example.com", true },
        { "ftp://user@video.example.com:21/path", "video.example.com", true },
        { "http://video.example.com/", "video.example.com", true },
        { "10.1.2.3", "10.1.2.3", true },
        { "video.example.com", "other.example.com", false },
        { "video.example.com", "video.example.com.evil.net", false },
        { "example.com", "video.example.com", false },
        { "", "", false },
        { "", "video.example.com", false },
    };
    for (const Case &c : cases) {
        VideoAccount account;
        account.server = QString::fromLatin1(c.server);
        EXPECT_EQ(isVideoServer(account, QString::fromLatin1(c.challengeHost)), c.answered)
            << c.server << " / " << c.challengeHost;
    }
}

TEST(AuthRules, StoredPasswordDecryptsOnlyWithWholeBlocksAndA16CharacterKey)
{
    const QString key = "0123456789abcdef";
    const QString stored = PCryptoUtil::AES128_EBC_encodeText_toHexString("s3cret pass", key);
    // Eleven characters are padded to one block of 16 bytes, which makes 32 hex digits.
    ASSERT_EQ(stored.size(), 32);

    QString password = "unchanged";
    EXPECT_TRUE(decryptStoredPassword(stored, key, password));
    EXPECT_EQ(password, "s3cret pass");

    // Upper-case digits and separators between them are read the same way.
    QString spaced;
    for (int i = 0; i < stored.size(); i += 2)
        spaced += stored.mid(i, 2).toUpper() + (i % 4 ? ":" : " ");
    password.clear();
    EXPECT_TRUE(decryptStoredPassword(spaced, key, password));
    EXPECT_EQ(password, "s3cret pass");

    // A wrong key of the right length still decrypts, to something else.
    password.clear();
    // True says only that the decryption ran, not that the key was the right one.
    EXPECT_TRUE(decryptStoredPassword(stored, "fedcba9876543210", password));
    EXPECT_NE(password, "s3cret pass");

    // Lengths 0, 15 and 17. The preset text shows that a failure leaves the output as it was.
    for (const QString &badKey :
         { QString(), QString("0123456789abcde"), QString("0123456789abcdef0") }) {
        password = "unchanged";
        EXPECT_FALSE(decryptStoredPassword(stored, badKey, password)) << badKey.size();
        EXPECT_EQ(password, "unchanged");
    }
    // In turn: nothing, 15 bytes, 17 bytes, and text without hex digits.
    for (const QString &badCipher : { QString(), stored.left(30), stored + "00", QString("zz") }) {
        password = "unchanged";
        EXPECT_FALSE(decryptStoredPassword(badCipher, key, password)) << badCipher.toStdString();
        EXPECT_EQ(password, "unchanged");
    }
}

TEST(CrashRules, ReloadsAreCappedWithinTheWindow)
{
    // At most three reloads in 60000 ms. The calls at 0, 10 and 20 use them up, so 30 and 59999
    // are refused.
    CrashReloadLimit limit(3, 60000);
    EXPECT_TRUE(limit.allowReload(0));
    EXPECT_TRUE(limit.allowReload(10));
    EXPECT_TRUE(limit.allowReload(20));
    EXPECT_FALSE(limit.allowReload(30));
    EXPECT_FALSE(limit.allowReload(59999));
    // The first reload has left the window: one more is allowed, then the cap holds again.
    EXPECT_TRUE(limit.allowReload(60000));
    // The window now holds 10, 20 and 60000, so it is full again. The refused calls at 30 and
    // 59999 weren't counted, or 60000 would have been refused too.
    EXPECT_FALSE(limit.allowReload(60001));
    EXPECT_TRUE(limit.allowReload(200000));
}
