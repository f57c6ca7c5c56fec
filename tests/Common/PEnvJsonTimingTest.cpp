/*
 * Checks how the chosen environment selects URLs and keys, how strictly JSON text is parsed, how
 * status messages are composed, read and logged, and how the startup time is measured. The
 * environment tests supply their settings through process variables and switch PEnvUtil::ENV, a
 * static value that the fixture puts back to online around each test. The logging tests create a
 * LogCapture before the call under test and then search the lines it collected.
 */
#include "LogCapture.h"
#include "PEnvUtil.h"
#include "PJsonUtil.h"
#include "PStartupTimeConsume.h"
#include "PStatusMessage.h"
#include "PUiUtil.h"
#include "ScopedEnv.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

using tevtest::ScopedEnv;

#include <memory>
#include <vector>

namespace {

// The variables are held by objects in m_env, so they last as long as the fixture object, which
// gtest builds anew for each test. ENV is static and needs the explicit reset in SetUp and
// TearDown.
class PEnvUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written directly instead of through setEnv(), so the start value does not depend on the
        // name check that one of the tests examines.
        PEnvUtil::ENV = QStringLiteral("online");
        const std::pair<const char *, const char *> settings[] = {
            { "TEV_SERVERS_VARLOHOSTDAILY", "wms.daily.test" },
            { "TEV_SERVERS_VARLOHOSTPRE", "wms.pre.test" },
            { "TEV_SERVERS_VARLOHOSTONLINE", "wms.test" },
            { "TEV_SERVERS_OSKHOSTDAILY", "osk.daily.test" },
            { "TEV_SERVERS_OSKHOSTPRE", "osk.pre.test" },
            { "TEV_SERVERS_OSKHOSTONLINE", "osk.test" },
            { "TEV_SERVERS_OSKKEYTEST", "dGVzdGtleXRlc3Q=" },
            { "TEV_SERVERS_OSKKEYPRODUCTION", "cHJvZHVjdGlvbmtleXByb2R1Y3Rpb24=" },
            { "TEV_SETTINGS_FILE", "/nonexistent/install.ini" },
        };
        // The vector holds pointers, so growing it moves only those and no ScopedEnv is destroyed
        // or copied halfway through the setup.
        for (const auto &s : settings)
            m_env.push_back(std::make_unique<ScopedEnv>(s.first, s.second));
    }
    void TearDown() override { PEnvUtil::ENV = QStringLiteral("online"); }

    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

} // namespace

TEST_F(PEnvUtilTest, UrlsAndKeysPerEnvironment)
{
    struct Case
    {
        const char *env;
        const char *varlo;
        const char *osk;
        const char *key;
    } cases[] = {
        { "daily", "http://wms.daily.test:7001", "http://osk.daily.test", "dGVzdGtleXRlc3Q=|31" },
        { "pre", "https://wms.pre.test", "https://osk.pre.test",
          "cHJvZHVjdGlvbmtleXByb2R1Y3Rpb24=|1001" },
        { "online", "https://wms.test", "https://osk.test",
          "cHJvZHVjdGlvbmtleXByb2R1Y3Rpb24=|1001" },
    };
    for (const Case &c : cases) {
        PEnvUtil::setEnv(QString::fromLatin1(c.env));
        EXPECT_EQ(PEnvUtil::getEnv(), c.env);
        EXPECT_EQ(PEnvUtil::getVarloUrl(), c.varlo) << c.env;
        EXPECT_EQ(PEnvUtil::getOskUrl(), c.osk) << c.env;
        EXPECT_EQ(PEnvUtil::getOskKey(), c.key) << c.env;
    }
}

TEST_F(PEnvUtilTest, OnlyTheThreeExactNamesAreAccepted)
{
    EXPECT_EQ(PEnvUtil::getEnv(), "online");
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "https://wms.test");

    // Starting from pre instead of the default makes a refused name distinguishable from a
    // fallback to online. Case, a trailing space and the empty text all count as different names.
    PEnvUtil::setEnv(QStringLiteral("pre"));
    for (const char *ignored : { "", "Daily", "PRE", "Online", "test", "daily " }) {
        PEnvUtil::setEnv(QString::fromLatin1(ignored));
        EXPECT_EQ(PEnvUtil::getEnv(), "pre") << ignored;
    }
}

// A host setting with its own port (a local test server) keeps it instead of 7001.
TEST_F(PEnvUtilTest, HostSettingWithItsOwnPort)
{
    // These locals override the values from SetUp and are destroyed at the end of the test body,
    // before the fixture's own. The URL follows them, so the setting is not fixed by an earlier
    // call.
    ScopedEnv daily("TEV_SERVERS_VARLOHOSTDAILY", "127.0.0.1:40123");
    ScopedEnv online("TEV_SERVERS_VARLOHOSTONLINE", "wms.test:8443");
    PEnvUtil::setEnv(QStringLiteral("daily"));
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "http://127.0.0.1:40123");
    PEnvUtil::setEnv(QStringLiteral("online"));
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "https://wms.test:8443");
}

TEST_F(PEnvUtilTest, MissingSettingsGiveEmptyValues)
{
    ScopedEnv noHost("TEV_SERVERS_VARLOHOSTONLINE", "");
    ScopedEnv noKey("TEV_SERVERS_OSKKEYPRODUCTION", "");
    EXPECT_EQ(PEnvUtil::getVarloUrl(), "");
    EXPECT_EQ(PEnvUtil::getOskKey(), "");
    EXPECT_EQ(PEnvUtil::getOskUrl(), "https://osk.test");
}

// The flag tells whether the text parsed, not whether it held an object: "[1,2]" sets it to true
// and still gives an empty object. Text after the first complete value makes the parse fail, while
// surrounding white space is fine.
TEST(PJsonUtilTest, GetJsonObj)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *object; // compact form of the result
    } cases[] = {
        { "{}", true, "{}" },
        { "", false, "{}" },
        { "[1,2]", true, "{}" },
        { "{\"a\":1} trailing", false, "{}" },
        { "{\"a\":1}{\"b\":2}", false, "{}" },
        { "{\"b\":\"\xe4\xb8\xad\",\"a\":[1,{\"c\":null}]}", true,
          "{\"a\":[1,{\"c\":null}],\"b\":\"\xe4\xb8\xad\"}" },
        { "  {\"a\":true}\n", true, "{\"a\":true}" },
        { "{\"a\":}", false, "{}" },
        { "\"text\"", false, "{}" }, // Qt 5 takes objects and arrays only
    };
    for (const Case &c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the row.
        bool ok = !c.ok;
        const QJsonObject object = PJsonUtil::getJsonObj(QString::fromUtf8(c.text), &ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Compared as compact text, in which the keys are sorted: input with b before a prints a
        // first.
        EXPECT_EQ(PJsonUtil::toJsonString(object), QString::fromUtf8(c.object)) << c.text;
        // A null flag is accepted and gives the same object.
        EXPECT_EQ(PJsonUtil::getJsonObj(QString::fromUtf8(c.text), nullptr), object);
    }
}

TEST(PJsonUtilTest, StringToJsonAndPrinting)
{
    // The argument is the inside of an object and gets its braces added: "a":1 is parsed as
    // {"a":1}. Text that already has braces ends up with two pairs, which is not valid JSON and
    // gives null.
    const QJsonValue member = PJsonUtil::stringToJson(QStringLiteral("\"a\":1"));
    ASSERT_TRUE(member.isObject());
    EXPECT_EQ(member.toObject().value("a").toInt(), 1);
    EXPECT_TRUE(PJsonUtil::stringToJson(QStringLiteral("{\"a\":1}")).isNull());
    EXPECT_TRUE(PJsonUtil::stringToJson(QStringLiteral("\"a\":")).isNull());
    EXPECT_TRUE(PJsonUtil::stringToJson(QString()).isObject()); // "{}"

    QJsonObject object;
    object.insert("b", 2);
    object.insert("a", "x y");
    EXPECT_EQ(PJsonUtil::toJsonString(object), "{\"a\":\"x y\",\"b\":2}");
    EXPECT_EQ(PJsonUtil::toJsonString(QJsonArray{ 1, "two", QJsonObject{ { "k", false } } }),
              "[1,\"two\",{\"k\":false}]");
}

TEST(PStatusMessageTest, ComposesAndReadsWithTheReadersDefaults)
{
    const PStatusMessage message
        = PUiUtil::composeStatusMessage(5, QStringLiteral("disk full"), -5, QString());
    // The empty solution is still written as a member, and the keys appear in alphabetical order.
    EXPECT_EQ(PJsonUtil::toJsonString(message.toJson()),
              "{\"businessType\":5,\"errorDescription\":\"disk full\",\"solution\":\"\","
              "\"status\":-5}");

    // A missing status reads as -999, so it cannot be confused with a reported 0; the other
    // members fall back to 0 or an empty text.
    const PStatusMessage empty = PStatusMessage::fromJson(QJsonObject());
    EXPECT_EQ(empty.businessType, 0);
    EXPECT_EQ(empty.status, -999);
    EXPECT_TRUE(empty.errorDescription.isEmpty());

    bool ok = false;
    const PStatusMessage read = PStatusMessage::fromJson(PJsonUtil::getJsonObj(
        QStringLiteral("{\"businessType\":22,\"status\":0,\"errorDescription\":\"ok\"}"), &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(read.businessType, PStatusMessage::ScannerModule);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.errorDescription, "ok");
    EXPECT_EQ(read.solution, "");
}

// The line carries the type, the problem and the status, but the solution text must stay out of
// the log.
TEST(PUiUtilTest, SendToBreathLightLogsOneTraceLine)
{
    LogCapture log;
    PUiUtil::instance()->sendToBreathLight(5, QStringLiteral("upload failed"), -5,
                                           QStringLiteral("secret advice"));
    ASSERT_EQ(log.lines().size(), 1);
    const QString line = log.lines().first();
    EXPECT_TRUE(line.startsWith("TRACE")) << line.toStdString();
    EXPECT_TRUE(line.contains("sendToBreathLight,businessType: 5   problem: \"upload failed\" "
                              "  status: -5"))
        << line.toStdString();
    EXPECT_FALSE(line.contains("secret advice"));
    EXPECT_EQ(PWinMessageSendUtil::instance(), PWinMessageSendUtil::instance());
}

TEST(PStartupTimeConsumeTest, LogsOnlyAtTraceAndOnlyOnce)
{
    // Declared outside the inner block so that the same object is used first with trace lines
    // filtered out and then with them captured.
    PStartupTimeConsume watch;
    {
        LogCapture log(QsLogging::Debug);
        watch.start();
        watch.getTimeConsume();
        EXPECT_TRUE(log.lines().isEmpty());
    }
    LogCapture log;
    watch.start();
    EXPECT_EQ(log.matching("time_Start:").size(), 1);
    // Stopping logs the start time again together with the end time, hence two start lines and one
    // end line in total.
    watch.setStartupTime();
    EXPECT_EQ(log.matching("time_Start:").size(), 2);
    EXPECT_EQ(log.matching("time_End:").size(), 1);
    // Cleared so that the empty list below proves the second stop wrote nothing, since the time
    // was already taken.
    log.clear();
    watch.setStartupTime();
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST(PStartupTimeConsumeTest, MeasuresOnceOnTheWallClock)
{
    PStartupTimeConsume watch;
    EXPECT_EQ(watch.getStartupTime(), 0);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // The result must lie between two clock readings taken around the call, which shows that it is
    // the current time since the epoch.
    const qint64 sinceEpoch = watch.getTimeConsume(); // start is 0
    EXPECT_GE(sinceEpoch, before);
    EXPECT_LE(sinceEpoch, QDateTime::currentMSecsSinceEpoch());

    watch.start();
    watch.setStartupTime();
    const qint64 first = watch.getStartupTime();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1000);

    // A second stop keeps the first measurement.
    watch.start();
    QThread::msleep(20);
    watch.setStartupTime();
    EXPECT_EQ(watch.getStartupTime(), first);
    // getTimeConsume() works from the latest start(), so it covers the sleep of 20 ms, whereas the
    // stored startup time still holds the first measurement.
    EXPECT_GE(watch.getTimeConsume(), 20);
    EXPECT_EQ(PStartupTimeConsume::instance(), PStartupTimeConsume::instance());
}
