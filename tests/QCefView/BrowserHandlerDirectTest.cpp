// Browser client callbacks that need no running engine: the context menu model and command
// results, and the answers to authentication challenges.
#include "QCefViewBrowserHandler.h"

#include "BrowserHandlerRules.h"
#include "EventWait.h"
#include "PCryptoUtil.h"
#include "PlogCapture.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "TestUserDataDir.h"

#include "include/cef_menu_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using tevtest::ScopedEnv;
using tevtest::waitUntil;

namespace {

// Parameters of a context menu as the engine fills them; only the type flags matter here.
class MenuParams : public CefContextMenuParams
{
public:
    explicit MenuParams(int flags) : m_flags(flags) { }
    int GetXCoord() override { return 10; }
    int GetYCoord() override { return 10; }
    // Combined flags are plain integers, so they are cast back to the enum here.
    TypeFlags GetTypeFlags() override { return static_cast<TypeFlags>(m_flags); }
    CefString GetLinkUrl() override { return CefString(); }
    CefString GetUnfilteredLinkUrl() override { return CefString(); }
    CefString GetSourceUrl() override { return CefString(); }
    bool HasImageContents() override { return false; }
    CefString GetTitleText() override { return CefString(); }
    CefString GetPageUrl() override { return CefString(); }
    CefString GetFrameUrl() override { return CefString(); }
    CefString GetFrameCharset() override { return CefString(); }
    MediaType GetMediaType() override { return CM_MEDIATYPE_NONE; }
    CefString GetSelectionText() override { return CefString(); }
    CefString GetMisspelledWord() override { return CefString(); }
    bool GetDictionarySuggestions(std::vector<CefString> &) override { return false; }
    bool IsEditable() override { return false; }
    bool IsSpellCheckEnabled() override { return false; }
    EditStateFlags GetEditStateFlags() override { return CM_EDITFLAG_NONE; }

private:
    int m_flags;
    // Supplies the reference count, so an object passed as a bare "new MenuParams" is deleted when
    // its last reference goes.
    IMPLEMENT_REFCOUNTING(MenuParams);
};

// The engine's own page entries, as it builds them before asking the client.
CefRefPtr<CefMenuModel> engineMenu()
{
    CefRefPtr<CefMenuModel> model = CefMenuModel::CreateMenuModel();
    model->AddItem(MENU_ID_BACK, "&Back");
    model->AddItem(MENU_ID_FORWARD, "&Forward");
    model->AddSeparator();
    model->AddItem(MENU_ID_VIEW_SOURCE, "View s&ource");
    return model;
}

QStringList labelsOf(CefRefPtr<CefMenuModel> model)
{
    QStringList labels;
    for (int i = 0; i < model->GetCount(); ++i)
        labels.append(model->GetLabelAt(i).toQString());
    return labels;
}

// Separators are listed too, with the id -1.
QList<int> idsOf(CefRefPtr<CefMenuModel> model)
{
    QList<int> ids;
    for (int i = 0; i < model->GetCount(); ++i)
        ids.append(model->GetCommandIdAt(i));
    return ids;
}

// The answer the handler gives to a challenge.
class RecordingAuthCallback : public CefAuthCallback
{
public:
    void Continue(const CefString &username, const CefString &password) override
    {
        user = username.toQString();
        // The parameter hides the member of the same name, hence "this->".
        this->password = password.toQString();
        answeredOnMainThread = QThread::currentThread() == qApp->thread();
        // Raised last, so a thread that sees the count change can already read the user, password
        // and thread flag.
        ++continues;
    }
    void Cancel() override
    {
        answeredOnMainThread = QThread::currentThread() == qApp->thread();
        ++cancels;
    }
    // A challenge may be answered once at most, so tests compare this sum to find both a missing
    // and an unwanted answer.
    int answers() const { return continues + cancels; }

    std::atomic<int> continues{ 0 };
    std::atomic<int> cancels{ 0 };
    std::atomic<bool> answeredOnMainThread{ false };
    QString user;
    QString password;

private:
    IMPLEMENT_REFCOUNTING(RecordingAuthCallback);
};

// Exactly 16 characters, the key length AES-128 needs.
const QString kKey = QStringLiteral("K3y-0f-16-chars!");

} // namespace

// ---- Context menu ----

TEST(ContextMenu, PageMenuGetsTheSixEntriesAfterTheEngines)
{
    // The labels depend on the system locale, so under another language the test stops here and
    // not at a confusing label mismatch.
    ASSERT_EQ(QLocale::system().language(), QLocale::English);
    PlogCapture records;
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    CefRefPtr<CefMenuModel> model = engineMenu();
    handler->OnBeforeContextMenu(nullptr, nullptr, new MenuParams(CM_TYPEFLAG_PAGE), model);

    // Four engine entries, the separator among them, are followed by six of the handler's own.
    // Reload (26503) stands before Dev Tools (26502), so the menu order isn't the numeric order.
    EXPECT_EQ(idsOf(model),
              (QList<int>{ MENU_ID_BACK, MENU_ID_FORWARD, -1, MENU_ID_VIEW_SOURCE, 26503, 26502,
                           26504, 26505, 26506, 26507 }));
    EXPECT_EQ(labelsOf(model).mid(4),
              (QStringList{ "&Reload", "&Dev Tools", "&Clear Cookies", "&Zoom In", "&Zoom Out",
                            "&Restore" }));
    // The number is taken from QLocale because the enum values differ between Qt releases.
    EXPECT_EQ(records.matching("locale.language()" + QString::number(QLocale::English)).size(), 1)
        << records.lines().join('\n').toStdString();
}

TEST(ContextMenu, MenuWithoutThePageFlagIsLeftAlone)
{
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    // The first cast makes all the list elements int; the other two already are, since joining
    // flags with | gives an int.
    for (int flags : { int(CM_TYPEFLAG_NONE), CM_TYPEFLAG_LINK | CM_TYPEFLAG_SELECTION,
                       CM_TYPEFLAG_EDITABLE | CM_TYPEFLAG_FRAME }) {
        // The handler changes the model in place, so each round needs a new one.
        CefRefPtr<CefMenuModel> model = engineMenu();
        handler->OnBeforeContextMenu(nullptr, nullptr, new MenuParams(flags), model);
        EXPECT_EQ(labelsOf(model), labelsOf(engineMenu())) << flags;
    }
    // The page flag together with others still counts.
    CefRefPtr<CefMenuModel> model = engineMenu();
    handler->OnBeforeContextMenu(nullptr, nullptr,
                                 new MenuParams(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK), model);
    // Four engine entries and six own ones: a single set is added, whatever other flags are
    // present.
    EXPECT_EQ(model->GetCount(), 10);
}

// Run in a child process by SystemLanguageDecidesTheLabels with a chosen locale.
TEST(ContextMenu, LabelsFollowTheSystemLanguage)
{
    // The variable serves both as the switch that enables this test and as the language to expect.
    // In a normal run it is unset and the test is skipped.
    const QByteArray expected = qgetenv("TEV_TEST_MENU_LANGUAGE");
    if (expected.isEmpty())
        GTEST_SKIP() << "run by SystemLanguageDecidesTheLabels";
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    // Starting from an empty model leaves just the handler's own six labels to compare.
    CefRefPtr<CefMenuModel> model = CefMenuModel::CreateMenuModel();
    handler->OnBeforeContextMenu(nullptr, nullptr, new MenuParams(CM_TYPEFLAG_PAGE), model);
    const QStringList labels = labelsOf(model);
    const QStringList chinese{ QString::fromUtf8("&刷新(重新加载)"),
                               QString::fromUtf8("&开发者工具"),
                               QString::fromUtf8("&清除浏览器Cookies"),
                               QString::fromUtf8("&放大"),
                               QString::fromUtf8("&缩小"),
                               QString::fromUtf8("&还原") };
    const QStringList english{ "&Reload",  "&Dev Tools", "&Clear Cookies",
                               "&Zoom In", "&Zoom Out",  "&Restore" };
    EXPECT_EQ(labels, expected == "zh" ? chinese : english);
}

TEST(ContextMenu, SystemLanguageDecidesTheLabels)
{
    // Chinese of any listed region gets Chinese labels; Russian, which has no labels of its own,
    // falls back to English.
    struct Case
    {
        const char *locale;
        const char *language;
    } cases[] = {
        { "zh_CN.UTF-8", "zh" }, { "zh_TW.UTF-8", "zh" }, { "zh_SG.UTF-8", "zh" },
        { "ru_RU.UTF-8", "en" }, { "en_GB.UTF-8", "en" },
    };
    // The locale comes from the process environment, so each case starts this test program again
    // with its own settings, filtered to the one test above.
    for (const Case &c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides the other locale variables that the child inherits from this process.
        env.insert("LC_ALL", c.locale);
        env.insert("LANG", c.locale);
        env.insert("TEV_TEST_MENU_LANGUAGE", c.language);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    { "--gtest_filter=ContextMenu.LabelsFollowTheSystemLanguage" });
        // Also fails when the child couldn't be started, not just when it runs longer than 20
        // seconds.
        ASSERT_TRUE(child.waitForFinished(20000)) << c.locale;
        const QByteArray output = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << c.locale << "\n" << output.toStdString();
        // The exit code is 0 for a skipped test as well. The summary line proves that the test
        // really ran in the child.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    }
}

TEST(ContextMenu, OwnCommandsAreHandledEvenWithoutView)
{
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    // 26501 counts as an own command although the page menu has no entry for it.
    for (int id = 26501; id <= 26507; ++id)
        EXPECT_TRUE(handler->OnContextMenuCommand(nullptr, nullptr, nullptr, id, EVENTFLAG_NONE))
            << id;
    // False leaves the command to the engine. 26500 and 26508 lie just outside the handler's range
    // at either end.
    for (int id :
         { int(MENU_ID_BACK), int(MENU_ID_PRINT), int(MENU_ID_VIEW_SOURCE), 26500, 26508, 0, -1 })
        EXPECT_FALSE(handler->OnContextMenuCommand(nullptr, nullptr, nullptr, id, EVENTFLAG_NONE))
            << id;
}

// ---- Authentication ----

class Authentication : public ::testing::Test
{
protected:
    // Prepares a settings file with one account and a handler without a view. A failed assertion
    // here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(m_userData.isValid());
        m_settingsFile = browserrules::settingsFilePath();
        // The tests overwrite this file, so it must lie in the temporary folder and not among the
        // user's real settings.
        ASSERT_TRUE(m_settingsFile.startsWith(m_userData.path())) << m_settingsFile.toStdString();
        QDir().mkpath(QFileInfo(m_settingsFile).path());
        writeAccount("127.0.0.1", "viewer",
                     PCryptoUtil::AES128_EBC_encodeText_toHexString("pa55:word", kKey));
        m_handler = new QCefViewBrowserHandler(nullptr);
    }

    // Replaces the three account values and leaves the rest of the file as it is. The QSettings
    // destructor writes the file, so the handler finds the new values once this returns.
    void writeAccount(const QString &server, const QString &account, const QString &stored)
    {
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        settings.setValue("/Video/FtpServer", server);
        settings.setValue("/Video/FtpAccount", account);
        settings.setValue("/Video/sec_FtpPassword", stored);
    }

    // Returns whether the handler takes charge of the challenge. The answer itself, continue or
    // cancel, goes to the callback.
    bool challenge(const QString &host, CefRefPtr<RecordingAuthCallback> callback,
                   bool isProxy = false)
    {
        return m_handler->GetAuthCredentials(nullptr, nullptr, isProxy, host.toStdString(), 80,
                                             "realm", "basic", callback.get());
    }

    // Members are destroyed in reverse order, so the handler goes first and the data folder last.
    tevtest::TestUserDataDir m_userData;
    ScopedEnv m_key{ "TEV_VIDEO_PASSWORDKEY", kKey.toUtf8() };
    QString m_settingsFile;
    CefRefPtr<QCefViewBrowserHandler> m_handler;
};

TEST_F(Authentication, ConfiguredServerGetsTheStoredAccount)
{
    PlogCapture records;
    // The same host is asked twice on purpose, to show below that the second challenge reads the
    // file again.
    for (const QString &host : { QString("127.0.0.1"), QString("127.0.0.1") }) {
        CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
        EXPECT_TRUE(challenge(host, callback));
        // On the main thread the answer is given before GetAuthCredentials returns, so no waiting
        // is needed.
        EXPECT_EQ(callback->continues, 1);
        EXPECT_EQ(callback->cancels, 0);
        EXPECT_EQ(callback->user, "viewer");
        EXPECT_EQ(callback->password, "pa55:word");
    }
    // Every challenge reads the file; the path is recorded, the password never.
    EXPECT_EQ(records.matching("TevConfig.ini filepath:" + m_settingsFile).size(), 2);
    for (const QString &line : records.lines())
        EXPECT_FALSE(line.contains("pa55")) << line.toStdString();
}

TEST_F(Authentication, HostIsComparedWithoutRegardToCase)
{
    // Replaces the fixture's account, so the mixed-case name is now the one configured.
    writeAccount("Video.Example.COM", "viewer",
                 PCryptoUtil::AES128_EBC_encodeText_toHexString("pw", kKey));
    CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
    EXPECT_TRUE(challenge("video.example.com", callback));
    EXPECT_EQ(callback->continues, 1);
    EXPECT_EQ(callback->password, "pw");
}

TEST_F(Authentication, OtherHostsAreCancelled)
{
    // The second host begins with the configured address, so comparing just the beginning would
    // wrongly hand it the account.
    for (const QString &host :
         { QString("10.0.0.9"), QString("127.0.0.1.example.com"), QString("") }) {
        CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
        // True here as well: cancelling is also a way of handling the challenge.
        EXPECT_TRUE(challenge(host, callback)) << host.toStdString();
        EXPECT_EQ(callback->cancels, 1) << host.toStdString();
        EXPECT_EQ(callback->continues, 0) << host.toStdString();
        EXPECT_TRUE(callback->user.isEmpty());
    }
    // No server configured: every challenge is cancelled.
    writeAccount("", "viewer", PCryptoUtil::AES128_EBC_encodeText_toHexString("pw", kKey));
    CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
    EXPECT_TRUE(challenge("127.0.0.1", callback));
    EXPECT_EQ(callback->cancels, 1);
}

TEST_F(Authentication, ProxyChallengeIsRefusedWithoutReadingSettings)
{
    PlogCapture records;
    CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
    // False means the handler won't answer, so the callback must stay untouched. The settings path
    // would have been logged if the file had been read.
    EXPECT_FALSE(challenge("127.0.0.1", callback, true));
    EXPECT_EQ(callback->answers(), 0);
    EXPECT_TRUE(records.matching("TevConfig.ini").isEmpty());
}

TEST_F(Authentication, PasswordThatCannotBeDecryptedIsCancelled)
{
    const QString good = PCryptoUtil::AES128_EBC_encodeText_toHexString("pa55:word", kKey);
    // The keys are empty, 15 and 17 characters long, each beside the required 16. Thirty hex
    // digits make 15 bytes, one short of a cipher block.
    struct Case
    {
        const char *name;
        QByteArray key;
        QString stored;
    } cases[] = {
        { "no key", "", good },
        { "short key", kKey.left(15).toUtf8(), good },
        { "long key", kKey.toUtf8() + "x", good },
        { "partial block", kKey.toUtf8(), good.left(30) },
        { "no stored password", kKey.toUtf8(), "" },
    };
    for (const Case &c : cases) {
        // Takes the place of the fixture's key for this one case.
        ScopedEnv key("TEV_VIDEO_PASSWORDKEY", c.key);
        writeAccount("127.0.0.1", "viewer", c.stored);
        // A new capture per case, so that each must log its own single error.
        PlogCapture records;
        CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
        EXPECT_TRUE(challenge("127.0.0.1", callback)) << c.name;
        EXPECT_EQ(callback->cancels, 1) << c.name;
        EXPECT_EQ(callback->continues, 0) << c.name;
        EXPECT_EQ(records.matching("cannot be decrypted", plog::error).size(), 1) << c.name;
    }
}

TEST_F(Authentication, ChallengeFromAnotherThreadIsAnsweredOnTheUiThread)
{
    CefRefPtr<RecordingAuthCallback> callback = new RecordingAuthCallback;
    std::atomic<bool> result{ false };
    // Stands in for an engine thread. The handler can't answer there, so it posts the work to the
    // main thread and returns true at once.
    std::thread io([&]() { result = challenge("127.0.0.1", callback); });
    io.join();
    EXPECT_TRUE(result);
    // The main thread has been blocked in join and has processed no events, so the posted task
    // can't have run.
    EXPECT_EQ(callback->answers(), 0); // posted, not answered yet

    // The posted task keeps the handler alive.
    m_handler = nullptr;
    // The answer can come only while the main thread processes events, which happens during this
    // wait.
    ASSERT_TRUE(waitUntil([&]() { return callback->answers() > 0; }));
    EXPECT_EQ(callback->continues, 1);
    EXPECT_TRUE(callback->answeredOnMainThread);
    EXPECT_EQ(callback->user, "viewer");
    EXPECT_EQ(callback->password, "pa55:word");
}

TEST_F(Authentication, NullRecordIsIgnored)
{
    PlogCapture records;
    // Both steps of the answer path are called directly, and each must return on a null record
    // without logging.
    m_handler->HandleAuthCredentials(nullptr);
    m_handler->CBHandleAuthCredentials(nullptr);
    EXPECT_TRUE(records.lines().isEmpty());
}
