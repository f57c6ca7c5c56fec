/*
 * Runs the warehouse lookup against a local HTTP server and checks which replies count, how many
 * requests go out and what reaches the properties and the device JSON. The suite shares one server
 * and one message handler; before each test the settings are pointed at that server, and its
 * request list and the count of failed transfers are cleared. A test then scripts the answer with
 * reply(), calls PDeviceUtil or PDeviceProperties and compares the outcome.
 * PDeviceProperties::instance() outlives the single test, so tests that depend on its contents
 * call refresh() first.
 */
#include "PDeviceUtil.h"
#include "PDeviceProperties.h"
#include "PYomaHelper.h"

#include "ServerSettings.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QMutex>
#include <QSysInfo>
#include <QUrl>

#include <gtest/gtest.h>

using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The path without its query: reply() scripts this path, and the request test compares it with the
// path part alone.
const QByteArray kLookupPath = "/warehouse/warehouseInfo";

// Counts the lookup's debug lines that report a failed transfer.
QMutex failedLinesLock;
// Guarded by failedLinesLock, because Qt calls a message handler on whichever thread logs. SetUp
// puts it back to 0, so a test sees its own failures only.
int failedLines = 0;
// The handler that was active before the suite; countingHandler passes each message on to it and
// TearDownTestSuite reinstalls it.
QtMessageHandler previousHandler = nullptr;

// Counts matching lines and forwards every message, so the normal log output stays complete. The
// lock ends with the if block, which means the previous handler runs without it and may log or
// block without holding up a reader of the counter.
void countingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("getWarehouseInfo failed"))) {
        QMutexLocker locker(&failedLinesLock);
        ++failedLines;
    }
    previousHandler(type, context, message);
}

// The server is static and lives for the whole suite, while the settings belong to one fixture
// object and therefore to one test.
class PDeviceUtilTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new TestHttpServer;
        ASSERT_TRUE(server->start());
        previousHandler = qInstallMessageHandler(countingHandler);
    }
    // The handler goes back first, so messages logged while the server is being destroyed no
    // longer pass through countingHandler.
    static void TearDownTestSuite()
    {
        qInstallMessageHandler(previousHandler);
        delete server;
        server = nullptr;
    }
    // Later tests rely on this order of things: settings that lead to the shared server, no
    // recorded requests and a zero failure count. Tests that need another address call pointAt()
    // again in their body.
    void SetUp() override
    {
        pointAt(server->hostPort());
        server->clearRequests();
        QMutexLocker locker(&failedLinesLock);
        failedLines = 0;
    }
    void pointAt(const QString &hostPort)
    {
        // Without this reset, make_unique would build the new settings object while the old one
        // still exists, and the old destructor would run after the new constructor. Resetting
        // first keeps the two lifetimes apart.
        servers.reset();
        servers = std::make_unique<tevtest::ServerSettings>(hostPort);
    }
    // The status is fixed at 200, so tests vary the body alone. The body answers repeated requests
    // too, which the cases with a second lookup depend on.
    void reply(const QByteArray &body)
    {
        server->setReply(kLookupPath, TestHttpReply::text(200, body));
    }

    static TestHttpServer *server;
    std::unique_ptr<tevtest::ServerSettings> servers;
};

TestHttpServer *PDeviceUtilTest::server = nullptr;

// The plain good reply: a boolean success, a text id and a name. The name is not ASCII, so
// comparing it also checks that UTF-8 survives the way from the reply to the result.
const QByteArray kAccepted
    = R"({"success":true,"data":{"warehouseId":"7","warehouseName":"东仓"}})";

// A reply counts when the whole text is JSON, success is the boolean true and data is an object
// that has a warehouse name. The text "true" and the number 1 are refused. A numeric id does not
// refuse the reply, but it reads as an empty text: id 7 with name W gives "" and "W".
TEST_F(PDeviceUtilTest, AcceptanceRuleOfTheReply)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        bool accepted;
        // The two expected texts are compared for accepted rows only; the loop moves on before
        // reading them for a refused one.
        QString warehouseId;
        QString warehouseName;
    };
    const Case cases[] = {
        { "accepted", kAccepted, true, QStringLiteral("7"), QStringLiteral("东仓") },
        { "success as a string",
          R"({"success":"true","data":{"warehouseId":"7","warehouseName":"W"}})",
          false,
          {},
          {} },
        { "success as a number",
          R"({"success":1,"data":{"warehouseId":"7","warehouseName":"W"}})",
          false,
          {},
          {} },
        { "success false",
          R"({"success":false,"data":{"warehouseId":"7","warehouseName":"W"}})",
          false,
          {},
          {} },
        { "numeric id", R"({"success":true,"data":{"warehouseId":7,"warehouseName":"W"}})", true,
          QString(), QStringLiteral("W") },
        { "no data", R"({"success":true})", false, {}, {} },
        { "data not an object", R"({"success":true,"data":[1,2]})", false, {}, {} },
        { "no name", R"({"success":true,"data":{"warehouseId":"7"}})", false, {}, {} },
        { "not JSON", "<html>busy</html>", false, {}, {} },
        { "trailing text", QByteArray(kAccepted) + "x", false, {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.body);
        const QMap<QString, QVariant> record = PDeviceUtil::getWarehouseInfoStruct();
        // A refused reply leaves the record wholly empty, without even the local values such as
        // the host name.
        if (!c.accepted) {
            EXPECT_TRUE(record.isEmpty());
            continue;
        }
        // QMap lists its keys in ascending order and upper case sorts before lower case, so UDID
        // comes first. Comparing the full list also shows that there is no further key.
        EXPECT_EQ(
            record.keys(),
            (QStringList{ QStringLiteral("UDID"), QStringLiteral("hostname"), QStringLiteral("ip"),
                          QStringLiteral("warehouseId"), QStringLiteral("warehouseName") }));
        EXPECT_EQ(record.value(QStringLiteral("warehouseId")).toString(), c.warehouseId);
        EXPECT_EQ(record.value(QStringLiteral("warehouseName")).toString(), c.warehouseName);
        EXPECT_EQ(record.value(QStringLiteral("UDID")).toString(),
                  PYomaHelper::instance()->getYomaUrlEncoding());
        EXPECT_EQ(record.value(QStringLiteral("hostname")).toString(), QSysInfo::machineHostName());
        EXPECT_FALSE(record.value(QStringLiteral("ip")).toString().isEmpty());
    }
}

// One request is enough when both id and name are filled. If either is empty, exactly one more
// follows, and its result is taken as it is.
TEST_F(PDeviceUtilTest, SecondLookupOnlyWhenTheFirstGaveNoWarehouse)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        int requests;
        QString warehouseId;
        QString warehouseName;
    };
    const Case cases[] = {
        { "accepted", kAccepted, 1, QStringLiteral("7"), QStringLiteral("东仓") },
        { "success as a string",
          R"({"success":"true","data":{"warehouseId":"7","warehouseName":"W"}})",
          2,
          {},
          {} },
        // The second reply is the same: the empty id is kept with the other values.
        { "numeric id", R"({"success":true,"data":{"warehouseId":7,"warehouseName":"W"}})", 2,
          QString(), QStringLiteral("W") },
        { "empty name", R"({"success":true,"data":{"warehouseId":"7","warehouseName":""}})", 2,
          QStringLiteral("7"), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reply(c.body);
        // SetUp clears the list once per test, not per row. Without this line the second row would
        // count 1 + 2 = 3 requests instead of 2.
        server->clearRequests();
        const QJsonObject object = PDeviceUtil::getDevicePropertiesObject();
        EXPECT_EQ(server->requestCount(), c.requests);
        EXPECT_EQ(object.value(QStringLiteral("warehouseId")).toString(), c.warehouseId);
        EXPECT_EQ(object.value(QStringLiteral("warehouseName")).toString(), c.warehouseName);
        // Either nothing is returned or all five keys are, even if one of the two warehouse values
        // is empty.
        if (c.warehouseName.isEmpty() && c.warehouseId.isEmpty())
            EXPECT_TRUE(object.isEmpty());
        else
            EXPECT_EQ(object.size(), 5);
    }
}

TEST_F(PDeviceUtilTest, LookupRequestCarriesThePercentEncodedIdentifier)
{
    reply(kAccepted);
    PDeviceUtil::getWarehouseInfo();
    ASSERT_EQ(server->requestCount(), 1);
    const tevtest::TestHttpRequest request = server->requests().first();
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_EQ(request.path, kLookupPath);
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    ASSERT_TRUE(request.query.startsWith("yoma="));
    // Skips the five characters of "yoma=", whose presence was asserted just before.
    const QByteArray sent = request.query.mid(5);
    const QString yoma = PYomaHelper::instance()->getYoma();
    // With an empty identifier the comparison below would hold for an empty query value and prove
    // nothing.
    ASSERT_FALSE(yoma.isEmpty());
    EXPECT_EQ(QUrl::fromPercentEncoding(sent), yoma);
    EXPECT_EQ(server->url(request.target), PDeviceUtil::warehouseInfoUrl(yoma));
}

TEST_F(PDeviceUtilTest, IdentifierIsPercentEncodedInTheQuery)
{
    // Letters, digits and the marks - . _ ~ stay as they are, everything else here is encoded: "e
    // f=g&h" becomes "e%20f%3Dg%26h". The plus sign matters because many servers read a bare + in
    // a query as a space.
    const QPair<QString, QString> cases[] = {
        { QStringLiteral("1B2M2Y8ASGQIYEMACZJS+EJ+"),
          QStringLiteral("1B2M2Y8ASGQIYEMACZJS%2BEJ%2B") },
        { QStringLiteral("AB/CD+EF09"), QStringLiteral("AB%2FCD%2BEF09") },
        { QStringLiteral("KAFQMDZST7BIGNAWP30O4X9Y"), QStringLiteral("KAFQMDZST7BIGNAWP30O4X9Y") },
        { QStringLiteral("a-b.c_d~e f=g&h"), QStringLiteral("a-b.c_d~e%20f%3Dg%26h") },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PDeviceUtil::warehouseInfoUrl(c.first),
                  server->url("/warehouse/warehouseInfo?yoma=") + c.second)
            << c.first.toStdString();
    }
}

TEST_F(PDeviceUtilTest, PropertiesTextIsCompactJsonInKeyOrder)
{
    reply(kAccepted);
    const QString text = PDeviceUtil::getDeviceProperties();
    // The three values go into one arg() call, which replaces all markers in a single pass. With
    // chained calls, a "%2B" inside the encoded identifier would be taken for the marker %2.
    const QString expected
        = QStringLiteral("{\"UDID\":\"%1\",\"hostname\":\"%2\",\"ip\":\"%3\","
                         "\"warehouseId\":\"7\",\"warehouseName\":\"东仓\"}")
              .arg(PYomaHelper::instance()->getYomaUrlEncoding(), QSysInfo::machineHostName(),
                   PDeviceUtil::getWarehouseInfoStruct().value(QStringLiteral("ip")).toString());
    EXPECT_EQ(text, expected);

    // A refused reply gives an empty text, not "{}".
    reply(R"({"success":false})");
    EXPECT_TRUE(PDeviceUtil::getDeviceProperties().isEmpty());
}

TEST_F(PDeviceUtilTest, UnreachableServerCostsTwoAttempts)
{
    tevtest::ClosedPort closed;
    pointAt(closed.hostPort());
    const QJsonObject object = PDeviceUtil::getDevicePropertiesObject();
    EXPECT_TRUE(object.isEmpty());
    QMutexLocker locker(&failedLinesLock);
    // The first failure yields no warehouse, so a second lookup follows; each logs one failed
    // line.
    EXPECT_EQ(failedLines, 2);
}

TEST_F(PDeviceUtilTest, NoConfiguredHostSendsNothing)
{
    pointAt(QString());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(PDeviceUtil::getWarehouseInfo().isEmpty());
    EXPECT_TRUE(PDeviceUtil::getDevicePropertiesObject().isEmpty());
    EXPECT_LT(timer.elapsed(), 1000);
    // The shared server is still running, so a request sent to the earlier address would show up
    // here.
    EXPECT_EQ(server->requestCount(), 0);
}

TEST_F(PDeviceUtilTest, PropertiesHoldTheLookupAndKeepItWhenARefreshFindsNothing)
{
    reply(kAccepted);
    PDeviceProperties *properties = PDeviceProperties::instance();
    properties->refresh();
    EXPECT_EQ(properties->getWarehouseId(), QStringLiteral("7"));
    EXPECT_EQ(properties->getWarehouseName(), QStringLiteral("东仓"));
    EXPECT_EQ(properties->getUdid(), PYomaHelper::instance()->getYomaUrlEncoding());
    EXPECT_EQ(properties->getHostName(), QSysInfo::machineHostName());
    EXPECT_FALSE(properties->getLocalIp().isEmpty());
    // These four stay empty even after a successful refresh; the lookup record has no keys for
    // them.
    for (const QString &never : { properties->getMac(), properties->getCountry(),
                                  properties->getExternalIp(), properties->getWarehouseCode() })
        EXPECT_TRUE(never.isEmpty());

    // This reply has no success member and is refused, so the refresh must leave the stored values
    // alone.
    reply("{}");
    properties->refresh();
    EXPECT_EQ(properties->getWarehouseId(), QStringLiteral("7"));
    EXPECT_EQ(properties->getWarehouseName(), QStringLiteral("东仓"));

    // A bound device whose id comes back as a number gets the empty id with the rest.
    reply(R"({"success":true,"data":{"warehouseId":7,"warehouseName":"W"}})");
    properties->refresh();
    EXPECT_EQ(properties->getWarehouseId(), QString());
    EXPECT_EQ(properties->getWarehouseName(), QStringLiteral("W"));
}

TEST_F(PDeviceUtilTest, DeviceInfoJson)
{
    // The variables have to be set before the first getDeviceInfoStruct() call in the process,
    // because the values it takes then are kept.
    qputenv("TEV_VERSION", "3.1.4");
    qputenv("YOMA", "YOMA-VALUE");
    qputenv("BROWSER_VERSION", "2.0.0.8");
    reply(kAccepted);
    // Another test may have left different warehouse values in the shared instance; this brings 7
    // back before the struct is read.
    PDeviceProperties::instance()->refresh();

    const QMap<QString, QVariant> first = PDeviceUtil::getDeviceInfoStruct();
    ASSERT_EQ(first.keys(), QStringList{ QStringLiteral("deviceInfo") });
    const QMap<QString, QVariant> inner = first.value(QStringLiteral("deviceInfo")).toMap();
    EXPECT_EQ(inner.keys(),
              (QStringList{ "arch", "browserVersion", "country", "hostName", "localIp", "osVersion",
                            "tevVersion", "warehouseId", "warehouseName", "yoma" }));
    EXPECT_EQ(inner.value("tevVersion").toString(), QStringLiteral("3.1.4"));
    EXPECT_EQ(inner.value("yoma").toString(), QStringLiteral("YOMA-VALUE"));
    EXPECT_EQ(inner.value("browserVersion").toString(), QStringLiteral("2.0.0.8"));
    EXPECT_EQ(inner.value("warehouseId").toString(), QStringLiteral("7"));
    EXPECT_EQ(inner.value("warehouseName").toString(), QStringLiteral("东仓"));
    EXPECT_EQ(inner.value("arch").toString(), QSysInfo::currentCpuArchitecture());
    EXPECT_EQ(inner.value("osVersion").toString(),
              QSysInfo::productType() + " " + QSysInfo::productVersion() + " "
                  + QSysInfo::kernelVersion());

    // Values taken once stay, even after the environment changed.
    qputenv("TEV_VERSION", "changed");
    EXPECT_EQ(PDeviceUtil::getDeviceInfoStruct(), first);

    const QString json = PDeviceUtil::getDeviceInfo();
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toUtf8());
    ASSERT_TRUE(parsed.isObject());
    EXPECT_EQ(QString::fromUtf8(parsed.toJson(QJsonDocument::Compact)), json);
    // Rebuilds the text by hand from the map, which iterates in the same key order as the JSON
    // object. Values go in unescaped, so this works only while none contains a quote or a
    // backslash.
    QString expected = QStringLiteral("{\"deviceInfo\":{");
    QStringList members;
    for (auto it = inner.cbegin(); it != inner.cend(); ++it)
        members << QStringLiteral("\"%1\":\"%2\"").arg(it.key(), it.value().toString());
    expected += members.join(QLatin1Char(',')) + QStringLiteral("}}");
    EXPECT_EQ(json, expected);
}

} // namespace
