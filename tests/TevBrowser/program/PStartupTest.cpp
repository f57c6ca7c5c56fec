// Start-up steps of the main program, one by one, in a per-test user folder.
#include "PDesktopTray.h"
#include "PEnvUtil.h"
#include "PStartup.h"
#include "PYomaHelper.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "QsLogDestFile.h"

#include "ChildTest.h"
#include "FileModes.h"
#include "OutputCapture.h"
#include "ScopedEnv.h"
#include "SettingsReports.h"
#include "TestUserDataDir.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QThread>
#include <QTranslator>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <optional>

using tevtest::ScopedEnv;

namespace {

// Calls the start-up helpers of PStartup one at a time and checks what they leave in settings,
// environment variables, translations and files. The fixture sets the application names before it
// asks for the data folder, because the folder's path ends in them, and then creates the folder.
// Tests write or remove the settings file there before they call a helper, often once for each row
// of a table. The server environment is process-wide, so it is put back to "online" before and
// after each test.
class PStartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        PStartup::setApplicationNames();
        ASSERT_TRUE(QDir().mkpath(PStartup::dataFolder()));
        // The tests delete files in this folder, so they must not go on if it lies outside the
        // temporary home.
        ASSERT_TRUE(PStartup::dataFolder().startsWith(m_home.path()));
        PEnvUtil::ENV = QStringLiteral("online");
    }
    void TearDown() override { PEnvUtil::ENV = QStringLiteral("online"); }

    // Writes "TevConfig.ini" with the given [Main] values (nullptr: the key is left out).
    void writeSettings(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        // A key such as "Main/env" becomes env in the [Main] section. QSettings writes its changes
        // out at the latest when it is destroyed at the end of this function, so the file is
        // complete before a helper reads it.
        QSettings settings(PStartup::settingsFilePath(), QSettings::IniFormat);
        for (const auto &v : values)
            if (v.second)
                settings.setValue(QString::fromLatin1(v.first), QString::fromUtf8(v.second));
    }

    // As a member it is in place before SetUp asks for the data folder, and it lasts until after
    // TearDown.
    tevtest::TestUserDataDir m_home;
};

} // namespace

TEST_F(PStartupTest, BothProgramsShareTheDataFolderAndTheSettingsFile)
{
    EXPECT_EQ(QCoreApplication::applicationName(), "TEV");
    EXPECT_EQ(QCoreApplication::organizationName(), "mendra");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "2.0.0.8");
    EXPECT_TRUE(PStartup::dataFolder().endsWith("/mendra/TEV")) << PStartup::dataFolder().toStdString();
    EXPECT_EQ(PStartup::settingsFilePath(), PStartup::dataFolder() + "/TevConfig.ini");
}

struct LevelCase
{
    const char *name;
    // False means that the whole file is missing, which is a different case from a file without
    // the key; value is then not used.
    bool writeFile;
    const char *value; // nullptr: no LogLevel key
    QsLogging::Level level;
};

// Only the exact text "TRACE" gives the trace level. The other rows, "trace" and "DEBUG" among
// them, end at Error.
TEST_F(PStartupTest, LogLevelComesFromTheSettingsFile)
{
    const LevelCase cases[] = {
        { "TRACE", true, "TRACE", QsLogging::Trace },
        { "lower-case trace", true, "trace", QsLogging::Error },
        { "other text", true, "DEBUG", QsLogging::Error },
        { "empty", true, "", QsLogging::Error },
        { "no key", true, nullptr, QsLogging::Error },
        { "no settings file", false, nullptr, QsLogging::Error },
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.name);
        // QSettings adds to a file that is already there. Without the removal the "no key" row
        // would still find the LogLevel written by the row before it.
        QFile::remove(PStartup::settingsFilePath());
        if (c.writeFile)
            writeSettings({ { "Main/env", "pre" }, { "Main/LogLevel", c.value } });
        EXPECT_EQ(PStartup::logLevelSetting(), c.level);
    }
}

struct EnvCase
{
    const char *name;
    // The optional keeps unset apart from set but empty; the table shows that both fall back to
    // the settings file.
    std::optional<QByteArray> variable; // VARLO_ENV; nullopt: unset
    const char *fileEnv;                // "/Main/env"; nullptr: no settings file
    const char *chosen;                 // what PEnvUtil keeps
};

// A variable that is not empty decides alone. With "prod", an unknown name, the result is "online"
// although the file says "daily". Names are compared exactly, so "Daily" in the file is not
// accepted either.
TEST_F(PStartupTest, ServerEnvironmentPrefersTheVariable)
{
    const EnvCase cases[] = {
        { "variable wins", QByteArray("daily"), "pre", "daily" },
        { "empty variable falls back", QByteArray(""), "pre", "pre" },
        { "unset variable falls back", std::nullopt, "pre", "pre" },
        { "unknown variable is ignored, file not read", QByteArray("prod"), "daily", "online" },
        { "case matters", std::nullopt, "Daily", "online" },
        { "nothing anywhere", std::nullopt, nullptr, "online" },
    };
    for (const EnvCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from "online", so that a value left by the row before cannot pass for
        // this row's result: "pre" from the third row could otherwise still stand when "prod" is
        // ignored.
        PEnvUtil::ENV = QStringLiteral("online");
        QFile::remove(PStartup::settingsFilePath());
        if (c.fileEnv)
            writeSettings({ { "Main/env", c.fileEnv } });
        // Held by pointer so that the variable is set only in rows that want it, and stays set
        // until the checks of that row are done.
        std::unique_ptr<ScopedEnv> variable;
        qunsetenv("VARLO_ENV");
        if (c.variable)
            variable = std::make_unique<ScopedEnv>("VARLO_ENV", *c.variable);
        PStartup::chooseServerEnvironment();
        EXPECT_EQ(PEnvUtil::getEnv(), QString::fromLatin1(c.chosen));
    }
}

// A FIFO named "TevConfig.ini" never blocks start-up: its values read as missing, one report.
TEST_F(PStartupTest, ASettingsFileThatIsAFifoReadsAsMissing)
{
    const QString path = PStartup::settingsFilePath();
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    qunsetenv("VARLO_ENV");
    tevtest::OutputCapture err(2);
    EXPECT_EQ(PStartup::logLevelSetting(), QsLogging::Error);
    PStartup::chooseServerEnvironment();
    EXPECT_EQ(PEnvUtil::getEnv(), "online");
    const std::string output = err.stop();
    EXPECT_EQ(tevtest::settingsReports(output, path).size(), 1) << output;
}

// Values that are already set win, except BROWSER_VERSION, which is overwritten with the program's
// own. An empty YOMA counts as not set and gets the helper's value, while the preset YOMA_URL
// stays.
TEST_F(PStartupTest, ChildEnvironmentKeepsPresetValuesButTheBrowserVersion)
{
    ScopedEnv tev("TEV_VERSION", "9.9.9");
    ScopedEnv browser("BROWSER_VERSION", "1.0");
    ScopedEnv yoma("YOMA", "");
    ScopedEnv yomaUrl("YOMA_URL", "preset-url");
    PStartup::setChildEnvironment();
    EXPECT_EQ(qgetenv("TEV_VERSION"), "9.9.9");
    EXPECT_EQ(qgetenv("BROWSER_VERSION"), "2.0.0.8");
    EXPECT_EQ(QString::fromUtf8(qgetenv("YOMA")), PYomaHelper::instance()->getYoma());
    EXPECT_FALSE(qgetenv("YOMA").isEmpty());
    EXPECT_EQ(qgetenv("YOMA_URL"), "preset-url");
    // With the preset gone, the same call now fills in the program's version, so the first result
    // came from the preset and not from a call that does nothing.
    qunsetenv("TEV_VERSION");
    PStartup::setChildEnvironment();
    EXPECT_EQ(qgetenv("TEV_VERSION"), "2.0.0.8");
}

TEST_F(PStartupTest, TranslationsExistForChineseAndRussianOnly)
{
    const std::pair<const char *, bool> cases[] = {
        { "zh_CN", true }, { "ru_RU", true }, { "en_US", false }, { "de_DE", false }, { "", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        QTranslator translator;
        EXPECT_EQ(PStartup::loadTranslation(translator, QString::fromLatin1(c.first)), c.second);
    }
    // The tray menu's Quit follows the installed translation.
    QTranslator chinese;
    ASSERT_TRUE(PStartup::loadTranslation(chinese, "zh_CN"));
    QCoreApplication::installTranslator(&chinese);
    {
        // Built while the translator is installed; the second tray is built after its removal, so
        // each shows the language in force at that time.
        PDesktopTray tray{ QIcon() };
        ASSERT_EQ(tray.menu()->actions().size(), 1);
        EXPECT_EQ(tray.menu()->actions().at(0)->text(), QStringLiteral("退出"));
    }
    QCoreApplication::removeTranslator(&chinese);
    PDesktopTray english{ QIcon() };
    EXPECT_EQ(english.menu()->actions().at(0)->text(), QStringLiteral("Quit"));
}

// A name goes when it starts with "BrowserRender_" and ends with ".log". Nothing has to stand
// between the two, so "BrowserRender_.log" goes as well, while "BrowserRender_1.log.old" stays.
TEST_F(PStartupTest, OldRendererLogsGoButNotLinksOrSubfolders)
{
    const QString dir = PStartup::dataFolder();
    auto write = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    ASSERT_TRUE(write(dir + "/BrowserRender_1.log"));
    ASSERT_TRUE(write(dir + "/BrowserRender_.log"));
    ASSERT_TRUE(write(dir + "/BrowserRender_1.log.old"));
    ASSERT_TRUE(write(dir + "/Browser.log"));
    ASSERT_TRUE(QDir(dir).mkpath("sub"));
    ASSERT_TRUE(write(dir + "/sub/BrowserRender_2.log"));
    ASSERT_TRUE(write(dir + "/target.txt"));
    // The link and the folder made next both have matching names, so only their file type can save
    // them. The link's target must survive too.
    ASSERT_TRUE(QFile::link(dir + "/target.txt", dir + "/BrowserRender_link.log"));
    ASSERT_TRUE(QDir(dir).mkpath("BrowserRender_dir.log"));

    PStartup::removeOldRendererLogs(dir);

    EXPECT_FALSE(QFile::exists(dir + "/BrowserRender_1.log"));
    EXPECT_FALSE(QFile::exists(dir + "/BrowserRender_.log"));
    for (const char *kept : { "/BrowserRender_1.log.old", "/Browser.log", "/sub/BrowserRender_2.log",
                              "/target.txt", "/BrowserRender_link.log", "/BrowserRender_dir.log" })
        EXPECT_TRUE(QFileInfo(dir + kept).exists() || QFileInfo(dir + kept).isSymLink()) << kept;
    // The loop above would also accept a regular file under this name, so this makes sure that the
    // link itself is still there.
    EXPECT_TRUE(QFileInfo(dir + "/BrowserRender_link.log").isSymLink());
    PStartup::removeOldRendererLogs(dir + "/missing"); // nothing to do, no failure
}

TEST_F(PStartupTest, NonAsciiFileNamesKeepTheirUtf8Bytes)
{
    // Comes before any file is made, because Qt turns file names into bytes with the locale's
    // codec.
    ASSERT_TRUE(PStartup::keepLocaleCodec()) << "the tests run under a UTF-8 locale";
    // 106 is the registered MIB number of UTF-8.
    EXPECT_EQ(QTextCodec::codecForLocale()->mibEnum(), 106);
    const QString name = QStringLiteral("ä中文.txt");
    const QString path = PStartup::dataFolder() + "/" + name;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    // On disk under its UTF-8 bytes, read back under the same name.
    bool found = false;
    // readdir gives the raw bytes of the name. QDir alone would not show a wrong encoding, since
    // it decodes with the same codec that wrote the name.
    DIR *dir = opendir(QFile::encodeName(PStartup::dataFolder()).constData());
    ASSERT_NE(dir, nullptr);
    while (dirent *entry = readdir(dir))
        found = found || QByteArray(entry->d_name) == name.toUtf8();
    closedir(dir);
    EXPECT_TRUE(found);
    EXPECT_TRUE(QDir(PStartup::dataFolder()).entryList(QDir::Files).contains(name));
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), "content");
}

// Whatever the umask, the start leaves the data folder (here one an earlier version made 0755)
// and the cache folder 0700 and the log 0600: another local user, though the home folder is
// 0755 as Debian makes it, reads nothing of them.
TEST_F(PStartupTest, TheDataAndCacheFoldersAndTheLogAreTheUsersAlone)
{
    const tevtest::ScopedUmask umask(022);
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    for (const QString &folder :
         { m_home.path(), m_home.path() + "/data", m_home.path() + "/cache",
           QFileInfo(PStartup::dataFolder()).path(), PStartup::dataFolder() })
        ASSERT_TRUE(QFile::setPermissions(folder, open)) << folder.toStdString();
    ASSERT_FALSE(QFileInfo::exists(cache));

    PStartup::makePrivateFolders();
    {
        const QsLogging::DestinationPtr log = QsLogging::DestinationFactory::MakeFileDestination(
            PStartup::dataFolder() + "/Tev_Browser", QsLogging::RotateBySize,
            QsLogging::MaxSizeBytes(3145728), QsLogging::MaxOldLogCount(30));
        log->write(QStringLiteral("a line\r\n"), QsLogging::Error);
        static_cast<QsLogging::FileDestination *>(log.data())->deinit();
    }
    const QStringList entries = tevtest::entriesUnder(PStartup::dataFolder())
        + tevtest::entriesUnder(cache)
        + QStringList{ QFileInfo(PStartup::dataFolder()).path(), QFileInfo(cache).path() };
    ASSERT_TRUE(entries.contains(PStartup::dataFolder() + "/Browser.log"));
    EXPECT_EQ(tevtest::modesOtherThan(entries, 0700, 0600), "");
    const std::optional<QStringList> readable = tevtest::readableByAnotherUser(entries);
    if (!readable)
        std::cout << "[ SKIPPED  ] another user's view: only root can act as one; modes checked\n";
    else
        EXPECT_EQ(readable->join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(PStartupTest, TheCompanionStartsOnlyWhenItIsAnExecutableFile)
{
    // Each companion, when it runs, writes the marker file; only the executable one may run.
    const QString marker = m_home.path() + "/companion-ran";
    const QString script = "#!/bin/sh\ntouch '" + marker + "'\n";
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    struct Case
    {
        const char *name;
        bool runs;
    };
    for (const Case &c : { Case{ "executable", true }, Case{ "not-executable", false },
                           Case{ "missing", false }, Case{ "folder", false } }) {
        SCOPED_TRACE(c.name);
        QFile::remove(marker);
        const QString program = m_home.path() + "/" + c.name;
        if (QByteArray(c.name) == "folder") {
            ASSERT_TRUE(QDir().mkpath(program));
        } else if (QByteArray(c.name) != "missing") {
            QFile file(program);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(script.toUtf8());
            file.close();
            ASSERT_TRUE(file.setPermissions(c.runs ? readable | QFileDevice::ExeOwner : readable));
        }
        const ScopedEnv companion("TEV_COMPANION_PROGRAM", program.toUtf8().constData());
        PStartup::startCompanion();
        if (c.runs) {
            for (int i = 0; i < 500 && !QFileInfo::exists(marker); ++i)
                QThread::msleep(10);
            EXPECT_TRUE(QFileInfo::exists(marker));
        } else {
            QThread::msleep(200);
            EXPECT_FALSE(QFileInfo::exists(marker));
        }
    }
}

namespace {

// Runs one disabled case of this file in a child process of its own, so that its session bus is
// the first one the process connects to (or it is the first to load what it looks at); the lines
// of the child's output that start with the prefix.
QStringList sessionBusChild(const char *test, bool privateBus,
                            const char *suite = "PStartupSessionBus", const char *prefix = "BUS")
{
    tevtest::ChildTest child;
    child.filter = QLatin1String(suite) + QLatin1Char('.') + QLatin1String(test);
    child.tag = QLatin1String(prefix);
    child.environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    child.privateBus = privateBus;
    child.timeoutMs = 60000;
    return tevtest::runChildTest(child);
}

} // namespace

// A bus that accepts and never answers: the caller goes on while the connection waits, and the
// attempt ends unreached once the bus goes away.
TEST(PStartupSessionBus, DISABLED_ASilentBusDoesNotHoldTheCaller)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("bus"))));
    const ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=" + silent.fullServerName().toUtf8());
    const std::shared_future<bool> reached = PStartup::connectSessionBusAhead();
    ASSERT_TRUE(silent.waitForNewConnection(20000));
    QLocalSocket *peer = silent.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(reached.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    peer->abort();
    delete peer;
    silent.close();
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::printf("BUS reached=%d\n", int(reached.get()));
}

// A bus that answers: reached, and the toolkit's own request for it on this thread gets that
// connection.
TEST(PStartupSessionBus, DISABLED_AnAnsweringBusIsReachedAhead)
{
    const std::shared_future<bool> reached = PStartup::connectSessionBusAhead();
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::printf("BUS reached=%d main=%d\n", int(reached.get()),
                int(QDBusConnection::sessionBus().isConnected()));
}

TEST(PStartupSessionBus, ConnectsAheadWithoutHoldingTheCaller)
{
    EXPECT_EQ(sessionBusChild("DISABLED_ASilentBusDoesNotHoldTheCaller", false),
              QStringList{ QStringLiteral("BUS reached=0") });
    EXPECT_EQ(sessionBusChild("DISABLED_AnAnsweringBusIsReachedAhead", true),
              QStringList{ QStringLiteral("BUS reached=1 main=1") });
}

namespace {

bool mappedInThisProcess(const char *library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// In a fresh process: the plugins are not loaded before, are once the thread is done, and this
// thread then reads and writes through them.
TEST(PStartupImageFormats, DISABLED_PluginsLoadedOnTheirOwnThread)
{
    std::printf("IMG before=%d\n", int(mappedInThisProcess("libqico.so")));
    std::shared_future<void> loaded = PStartup::loadImageFormatsAhead();
    ASSERT_EQ(loaded.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::printf("IMG after=%d\n", int(mappedInThisProcess("libqico.so")));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    bool same = true;
    for (const char *format : { "ico", "png" }) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        same = same && picture.save(&buffer, format);
        buffer.close();
        same = same
               && QImage::fromData(buffer.data()).convertToFormat(QImage::Format_ARGB32) == picture;
    }
    std::printf("IMG read=%d\n", int(same));
}

TEST(PStartupImageFormats, PluginsLoadAheadOnAThreadOfTheirOwn)
{
    EXPECT_EQ(sessionBusChild("DISABLED_PluginsLoadedOnTheirOwnThread", false,
                              "PStartupImageFormats", "IMG"),
              (QStringList{ QStringLiteral("IMG before=0"), QStringLiteral("IMG after=1"),
                            QStringLiteral("IMG read=1") }));
}
