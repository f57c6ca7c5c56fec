/*
 * Checks which locale, cache folder and user agent the engine settings take from the environment.
 * A helper program is started for each case with a prepared environment, and its printed lines are
 * parsed into a result to compare. A fresh process per case means that the variables are in place
 * from its start and that the test's own environment stays unchanged.
 */
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

// A field stays empty when its line is absent, so an empty value and a missing line look alike.
struct ProbeResult
{
    QString locale;
    QString cache;
    QString userAgent;
};

// Runs the settings probe with the given locale variables (others unset).
ProbeResult runProbe(const QString &dataHome, const QMap<QString, QString> &localeVars)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks the other locale variables, so one inherited from the tester's shell would
    // hide the LANG case. The rest of the environment is kept.
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANG", "LANGUAGE" })
        env.remove(QString::fromLatin1(name));
    for (auto it = localeVars.begin(); it != localeVars.end(); ++it)
        env.insert(it.key(), it.value());
    // Qt derives the data folder from this variable on Linux, which moves the cache path under the
    // test's folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);

    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/cef_setting_probe"),
                QStringList());
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(probe.waitForFinished(10000));
    EXPECT_EQ(probe.exitCode(), 0);

    ProbeResult result;
    for (const QString &line : QString::fromUtf8(probe.readAllStandardOutput()).split('\n')) {
        // The offsets are the prefix lengths: "locale=" has 7 characters, so "locale=zh-CN" yields
        // "zh-CN". Lines with other beginnings are skipped.
        if (line.startsWith(QLatin1String("locale=")))
            result.locale = line.mid(7);
        else if (line.startsWith(QLatin1String("cache=")))
            result.cache = line.mid(6);
        else if (line.startsWith(QLatin1String("user_agent=")))
            result.userAgent = line.mid(11);
    }
    return result;
}

} // namespace

TEST(CCefSetting, LocaleIsZhCnForEveryChineseSystemLocale)
{
    tevtest::TestUserDataDir userDir;
    const QString dataHome = userDir.path() + QStringLiteral("/data");

    // Traditional and Simplified Chinese regions all map to "zh-CN"; for other languages and "C"
    // the setting stays empty.
    const struct
    {
        const char *variable;
        const char *value;
        const char *expected;
    } cases[] = {
        { "LC_ALL", "zh_CN.UTF-8", "zh-CN" },
        { "LC_ALL", "zh_TW.UTF-8", "zh-CN" },
        { "LC_ALL", "zh_HK.UTF-8", "zh-CN" },
        { "LC_ALL", "zh_SG.UTF-8", "zh-CN" },
        { "LANG", "zh_TW.UTF-8", "zh-CN" },
        { "LC_ALL", "en_US.UTF-8", "" },
        { "LC_ALL", "ru_RU.UTF-8", "" },
        { "LC_ALL", "ja_JP.UTF-8", "" },
        { "LC_ALL", "C", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        const ProbeResult result = runProbe(
            dataHome, { { QString::fromLatin1(c.variable), QString::fromLatin1(c.value) } });
        EXPECT_EQ(result.locale.toStdString(), c.expected);
    }
}

TEST(CCefSetting, CacheFolderIsCefInTheSharedDataFolder)
{
    tevtest::TestUserDataDir userDir;
    const QString dataHome = userDir.path() + QStringLiteral("/data");

    const ProbeResult result
        = runProbe(dataHome, { { QStringLiteral("LC_ALL"), QStringLiteral("C") } });
    // The two middle folders are the organization and application names set by the probe, giving
    // "<dataHome>/mendra/TEV/CEF" on Linux.
    EXPECT_EQ(result.cache,
              QDir::toNativeSeparators(dataHome + QStringLiteral("/mendra/TEV")) + QDir::separator()
                  + QStringLiteral("CEF"));
    EXPECT_TRUE(result.userAgent.isEmpty());
}
