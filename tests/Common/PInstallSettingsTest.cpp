/*
 * Checks how installation settings are looked up and turned into addresses. A value comes from its
 * environment variable if that is set, otherwise from the INI file named by TEV_SETTINGS_FILE; the
 * tests steer both through ScopedEnv objects, whose effect ends with their scope. Files that
 * cannot be read are tried in a separate probe process, where the once-only report starts afresh
 * for each case and a blocked read or a change of user cannot harm the test program. The
 * PInstallSites tests set variables only and compare the finished addresses as text.
 */
#include "PInstallSettings.h"
#include "PEnvUtil.h"
#include "PInstallSites.h"
#include "ScopedEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using tevtest::ScopedEnv;

namespace {

class PInstallSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("install.ini"));
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[LogService]\nEndpoint=http://log.example.test\nProject=tev\n"
                "[Web]\nCookieDomain=.example.test\n");
        // Closing flushes the content, so that a reader opening the file by name sees all of it.
        f.close();
        m_fileEnv = std::make_unique<ScopedEnv>("TEV_SETTINGS_FILE", QFile::encodeName(m_file));
    }

    QTemporaryDir m_dir;
    QString m_file;
    // Declared last and so destroyed first: the variable is put back before the folder it points
    // into is removed.
    std::unique_ptr<ScopedEnv> m_fileEnv;
};

} // namespace

TEST_F(PInstallSettingsTest, ReadsTheFileNamedByTheEnvironment)
{
    EXPECT_EQ(PInstallSettings::filePath(), m_file);
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogEndpoint),
              QStringLiteral("http://log.example.test"));
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::CookieDomain), QStringLiteral(".example.test"));
    EXPECT_TRUE(PInstallSettings::contains(PInstallKeys::LogProject));
}

TEST_F(PInstallSettingsTest, EnvironmentOverridesTheFileEvenWhenEmpty)
{
    {
        // The variable name follows from the key: LogService/Project becomes
        // TEV_LOGSERVICE_PROJECT.
        ScopedEnv over("TEV_LOGSERVICE_PROJECT", "fromenv");
        EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogProject), QStringLiteral("fromenv"));
    }
    {
        // Set but empty is different from absent: the empty text wins over "tev" from the file,
        // and the key still counts as present.
        ScopedEnv empty("TEV_LOGSERVICE_PROJECT", "");
        EXPECT_TRUE(PInstallSettings::value(PInstallKeys::LogProject).isEmpty());
        EXPECT_TRUE(PInstallSettings::contains(PInstallKeys::LogProject));
    }
    // With both variables gone the file's value shows again, so an override is not remembered
    // between reads.
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogProject), QStringLiteral("tev"));
}

TEST_F(PInstallSettingsTest, MissingKeyOrMissingFileGivesEmpty)
{
    EXPECT_TRUE(PInstallSettings::value(PInstallKeys::NetTimeServer).isEmpty());
    EXPECT_FALSE(PInstallSettings::contains(PInstallKeys::NetTimeServer));
    // Replaces the fixture's variable until the test ends. The key read next is present in the
    // fixture's file, so an empty result shows that the new path is in use.
    ScopedEnv gone("TEV_SETTINGS_FILE",
                   QFile::encodeName(m_dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(PInstallSettings::value(PInstallKeys::LogEndpoint).isEmpty());
}

// One kind of path that TEV_SETTINGS_FILE can lead to, with what the probe has to print for it.
struct FileCase
{
    const char *name;
    // An empty path means the file could not be made; the case then fails before a probe is
    // started.
    std::function<QString(const QString &dir)> make; // makes the file, returns its path
    // Needed because permission bits do not hold back root: a test run as root would read the
    // unreadable file after all.
    bool asNobody;                                   // the probe reads as a user without rights
    const char *value;                               // what every read gives
    const char *reason;                              // nullptr: nothing is reported
};

// Returns an empty path if opening, writing in full or setting the permissions fails. The
// permissions are set explicitly after writing, so the umask does not alter them.
QString writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    return file.setPermissions(permissions) ? path : QString();
}

// Each case in a probe process of its own (SettingsProbe.cpp): three reads, the third after the
// log exists. A file that cannot be read is reported once, on standard error at once and in the
// log once it exists; the reads go on with the default; nothing blocks.
TEST(PInstallSettingsFile, FilesThatCannotBeReadAreReportedOnceAndGiveDefaults)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The probe that has become "nobody" reaches the folder's files.
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner
                                          | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QByteArray ini = "[Web]\nCookieDomain=.probe.test\n";
    // ReadOther lets the probe read the file after it has become "nobody".
    const QFile::Permissions readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    const FileCase cases[] = {
        { "missing", [](const QString &dir) { return dir + "/none.ini"; }, false, "", nullptr },
        { "regular file", [&](const QString &dir) { return writeFile(dir + "/r.ini", ini, readable); },
          false, ".probe.test", nullptr },
        { "link to a regular file",
          [&](const QString &dir) {
              const QString target = writeFile(dir + "/t.ini", ini, readable);
              return QFile::link(target, dir + "/l.ini") ? dir + "/l.ini" : QString();
          },
          false, ".probe.test", nullptr },
        { "readable for the user without rights",
          [&](const QString &dir) { return writeFile(dir + "/o.ini", ini, readable); }, true,
          ".probe.test", nullptr },
        { "directory",
          [](const QString &dir) { return QDir(dir).mkdir("d.ini") ? dir + "/d.ini" : QString(); },
          false, "", "a directory" },
        { "FIFO",
          [](const QString &dir) {
              // Opening a FIFO for reading normally waits for a writer, and none ever comes here,
              // so a reader that simply opened it would hang. Mode 0644 grants reading, so it is
              // the file type that gets it refused.
              const QString path = dir + "/f.ini";
              return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0 ? path : QString();
          },
          false, "", "a FIFO" },
        { "device", [](const QString &) { return QStringLiteral("/dev/null"); }, false, "",
          "a device" },
        { "link to a missing file",
          [](const QString &dir) {
              // The target is never created. Unlike a path with nothing there at all, which stays
              // silent, a dangling link is reported.
              return QFile::link(dir + "/gone.ini", dir + "/b.ini") ? dir + "/b.ini" : QString();
          },
          false, "", "a link to a missing file" },
        { "no read permission",
          [&](const QString &dir) { return writeFile(dir + "/u.ini", ini, QFile::WriteOwner); },
          true, "", "Permission denied" },
        { "not INI",
          [](const QString &dir) {
              // The missing bracket makes the content invalid while the file itself can be opened,
              // so the reason comes from parsing.
              return writeFile(dir + "/x.ini", "[Web\nCookieDomain=.probe.test\n",
                               QFile::ReadOwner | QFile::WriteOwner);
          },
          false, "", "QSettings: format error" },
    };
    // A failed assertion ends its case only.
    const auto check = [&](const FileCase &c) {
        // Runs in the test program, before the probe exists; the probe sees only the finished
        // path.
        const QString path = c.make(tmp.path());
        ASSERT_FALSE(path.isEmpty());
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TEV_SETTINGS_FILE", path);
        // A value inherited from the caller's environment would override the file and hide what
        // the case is about.
        env.remove("TEV_WEB_COOKIEDOMAIN");
        probe.setProcessEnvironment(env);
        QStringList arguments;
        if (c.asNobody)
            arguments << "--as-nobody";
        probe.start(QCoreApplication::applicationDirPath() + "/common_settings_probe",
                    arguments << "Web/CookieDomain");
        // The limit turns a hanging read into a failed case instead of a test run that never ends.
        ASSERT_TRUE(probe.waitForFinished(30000)) << "the read blocks";
        const QStringList out = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        ASSERT_EQ(probe.exitCode(), 0) << err.toStdString();

        const QString value = QStringLiteral("value: ") + c.value;
        // All three reads must agree. For a file that cannot be read, each line is just the prefix
        // with nothing after it.
        EXPECT_EQ(out.filter(QRegularExpression("^value: ")), QStringList({ value, value, value }))
            << out.join('\n').toStdString();
        // Only lines with this text count, so other output on standard error does not disturb the
        // check.
        const QStringList reported = err.split('\n').filter("settings file ");
        const QStringList logged = out.filter(QRegularExpression("^log: "));
        // Covers the readable files and the missing one: having no settings file is a normal state
        // and not worth a report.
        if (!c.reason) {
            EXPECT_TRUE(reported.isEmpty()) << err.toStdString();
            EXPECT_TRUE(logged.isEmpty()) << logged.join('\n').toStdString();
            return;
        }
        // For the FIFO this gives "settings file <folder>/f.ini cannot be read (a FIFO)". Both
        // outputs must carry this text.
        const QString line
            = QStringLiteral("settings file %1 cannot be read (%2)").arg(path, c.reason);
        // Exactly one line although the probe reads three times; the same holds for the log below.
        ASSERT_EQ(reported.size(), 1) << err.toStdString();
        EXPECT_TRUE(reported[0].startsWith(line)) << reported[0].toStdString();
        ASSERT_EQ(logged.size(), 1) << out.join('\n').toStdString();
        EXPECT_TRUE(logged[0].startsWith("log: ERROR")) << logged[0].toStdString();
        EXPECT_TRUE(logged[0].contains(line)) << logged[0].toStdString();
    };
    for (const FileCase &c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

TEST(PInstallSettings, EnvironmentNamesAndSecrets)
{
    // The slash becomes an underscore, the letters become capitals and TEV_ goes in front.
    EXPECT_EQ(PInstallSettings::environmentName(QStringLiteral("LogService/AccessKeySecret")),
              QStringLiteral("TEV_LOGSERVICE_ACCESSKEYSECRET"));
    EXPECT_TRUE(PInstallSettings::isSecret(PInstallKeys::LogAccessKeySecret));
    EXPECT_TRUE(PInstallSettings::isSecret(PInstallKeys::VideoPasswordKey));
    // Of the log service's key pair only the secret half is treated as secret; the id is not.
    EXPECT_FALSE(PInstallSettings::isSecret(PInstallKeys::LogAccessKeyId));
    EXPECT_TRUE(PInstallSettings::knownKeys().contains(QStringLiteral("Web/CookieDomain")));
    for (const QString &key : PInstallSettings::knownKeys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("Main/"))) << key.toStdString();
}

// A host setting as an installer might write it and the base expected from it; an empty
// expectation means that the value is rejected or not set.
struct SiteCase
{
    const char *value; // nullptr: the setting is absent
    const char *expected;
};

TEST(PInstallSites, HostSettingsBecomeBasesWithThePageScheme)
{
    const SiteCase cases[] = {
        { nullptr, "" },
        { "", "" },
        { "   ", "" },
        { "web.example.test", "https://web.example.test" },
        { " web.example.test/ ", "https://web.example.test" },
        { "127.0.0.1:8123", "https://127.0.0.1:8123" },
        { "http://127.0.0.1:8123", "http://127.0.0.1:8123" },
        { "http://127.0.0.1:8123/", "http://127.0.0.1:8123" },
        // Not a base: a path, a query, user info or no host at all.
        { "web.example.test/sub", "" },
        { "web.example.test?x=1", "" },
        { "user@web.example.test", "" },
        { "http://", "" },
        { "a b.example.test", "" },
    };
    for (const SiteCase &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // Stays null for the absent case, so the variable is not touched at all; otherwise it
        // lasts for one round, and no value leaks into the next case.
        std::unique_ptr<ScopedEnv> env;
        if (c.value)
            env = std::make_unique<ScopedEnv>("TEV_HOSTS_HOMEPAGE", c.value);
        EXPECT_EQ(PInstallSites::base(PInstallKeys::HomePageHost, "https"),
                  QString::fromLatin1(c.expected));
        const QString home = PInstallSites::homePageUrl();
        // The page path is added only to a usable base. An empty base must give an empty address,
        // not a path without a host.
        if (*c.expected)
            EXPECT_EQ(home, QString::fromLatin1(c.expected) + "/Varlo/VarloWebSimple/Varlo.html");
        else
            EXPECT_TRUE(home.isEmpty()) << home.toStdString();
    }
}

TEST(PInstallSites, EachPageUsesItsOwnSchemeAndPath)
{
    // One host setting serves two pages with different schemes: http for the sign-in page, https
    // for the portal.
    ScopedEnv warehouse("TEV_HOSTS_WAREHOUSESINGAPORE", "sg.example.test");
    ScopedEnv help("TEV_HOSTS_HELPPAGES", "help.example.test");
    // This value brings its own scheme, which is kept.
    ScopedEnv statics("TEV_HOSTS_STATICCONTENT", "http://127.0.0.1:9000");
    ScopedEnv portal("TEV_HOSTS_PORTAL", " portal.example.test ");
    EXPECT_EQ(PInstallSites::singaporeSignInUrl(),
              "http://sg.example.test/console/auth/velogin.htm");
    EXPECT_EQ(PInstallSites::singaporePortalUrl(), "https://sg.example.test/console/portal.htm");
    EXPECT_EQ(PInstallSites::faqUrl(), "http://help.example.test/FAQ-Help.html");
    EXPECT_EQ(PInstallSites::manualUrl(), "http://help.example.test/Manual.html");
    EXPECT_EQ(PInstallSites::printResultListUrl(),
              "http://127.0.0.1:9000/vewms/fe-server/page/printResultList/index.html"
              "#/page/printResultList");
    // portalHost gives the bare host: the blanks are trimmed, but no scheme is added.
    EXPECT_EQ(PInstallSites::portalHost(), "portal.example.test");
    // Unset hosts give no address at all.
    EXPECT_TRUE(PInstallSites::russiaSignInUrl().isEmpty());
    EXPECT_TRUE(PInstallSites::assistantPreBase().isEmpty());
}

TEST(PInstallSites, CompanionProgramDefaultsBesideTheProgramFolder)
{
    const QString dir = QCoreApplication::applicationDirPath();
    // The ".." stays in the path, since the comparison is of text and not of resolved paths.
    EXPECT_EQ(PInstallSites::companionProgram(),
              dir + "/../Frameworks/Tev.app/Contents/MacOS/Tev");
    {
        // A relative path is taken from the program's folder, not from the current directory.
        ScopedEnv relative("TEV_COMPANION_PROGRAM", "companion/tev");
        EXPECT_EQ(PInstallSites::companionProgram(), dir + "/companion/tev");
    }
    {
        // An absolute path is used as it stands.
        ScopedEnv absolute("TEV_COMPANION_PROGRAM", "/opt/tev/companion");
        EXPECT_EQ(PInstallSites::companionProgram(), "/opt/tev/companion");
    }
    ScopedEnv id("TEV_COMPANION_APPID", "com.example.tev");
    EXPECT_EQ(PInstallSites::companionAppId(), "com.example.tev");
}

TEST(PInstallSites, ServerHostsTakeAWholeBaseToo)
{
    // The chosen environment is process-wide, so it is saved here and put back at the end for the
    // tests that follow.
    const QString saved = PEnvUtil::getEnv();
    ScopedEnv online("TEV_SERVERS_VARLOHOSTONLINE", "http://127.0.0.1:8123/");
    ScopedEnv daily("TEV_SERVERS_VARLOHOSTDAILY", "daily.example.test");
    PEnvUtil::setEnv(QStringLiteral("online"));
    // A value with a scheme is a complete base: only the final slash goes, and no port is added.
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "http://127.0.0.1:8123");
    PEnvUtil::setEnv(QStringLiteral("daily"));
    // A bare host gets http and, for daily, port 7001.
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "http://daily.example.test:7001");
    PEnvUtil::setEnv(saved);
}
