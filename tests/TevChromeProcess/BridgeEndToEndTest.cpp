// The real TevChromeProcess as the engine's renderer: pages see the four extensions and get
// their answers synchronously.

#include "BridgeEndToEndSupport.h"

#include "browser/BrowserBridge.h"
#include "wire/BridgeWire.h"

#include <QJsonArray>
#include <QSysInfo>

#include <gtest/gtest.h>

using namespace bridgetest;

namespace {

// The quotes and the backslash test the escaping on the whole way from the environment to the
// page.
const char kTevVersion[] = "2.0.0.8 'e2e' \\ \"q\"";

// Gives each test its own server and at most one browser, which TearDown closes even after a
// failed assertion.
class BridgeEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Answers every path without a reply of its own, above all the report posts, on which the
        // page script blocks.
        m_server.setHandler([](const tevtest::TestHttpRequest &) {
            return tevtest::TestHttpReply::text(200, "ok");
        });
    }
    void TearDown() override { closeBrowser(m_client); }

    // The page must be registered before the browser asks for it. Call this once per test, as
    // m_client holds just one browser to close.
    CefRefPtr<TestClient> open(const QByteArray &script)
    {
        m_server.setReply("/page.html", tevtest::TestHttpReply::html(page(script)));
        m_client = openBrowser(m_server.url("/page.html"));
        return m_client;
    }

    // The id travels as base64 in entry 1, after the repeated message name: "wms-user-7" is sent
    // as "d21zLXVzZXItNw==". Sending does not wait for the renderer to store it.
    void sendUserId(const QByteArray &id)
    {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("UserId");
        message->GetArgumentList()->SetSize(2);
        message->GetArgumentList()->SetString(0, "UserId");
        message->GetArgumentList()->SetString(1, QString::fromLatin1(id.toBase64()));
        ASSERT_TRUE(m_client->browser->SendProcessMessage(PID_RENDERER, message));
    }

    tevtest::TestHttpServer m_server;
    CefRefPtr<TestClient> m_client;
};

TEST_F(BridgeEndToEnd, DevicePropertiesAreSetBeforePageScriptsRun)
{
    // The first statement reports the object, so it must exist before any page code runs. Without
    // it the text "none" would parse to an empty object and fail the checks below.
    open("report('early', typeof VarloDevice === 'object' ? JSON.stringify(VarloDevice) : 'none');"
         "report('info', VarloDevice.getContextInfo());");
    ASSERT_TRUE(waitForReport(m_server, "early"));
    const QJsonObject device = jsonObject(reported(m_server, "early"));
    EXPECT_EQ(device.value("VarloVersion").toString(), QString::fromUtf8(kTevVersion));
    EXPECT_EQ(device.value("yoma").toString(), QString("yoma-e2e"));
    // Empty because main unsets BROWSER_VERSION before the engine starts.
    EXPECT_EQ(device.value("browserVersion").toString(), QString(""));
    EXPECT_EQ(device.value("arch").toString(), QSysInfo::currentCpuArchitecture());
    EXPECT_TRUE(device.value("osVersion").toString().startsWith(QSysInfo::productType()));
    EXPECT_TRUE(device.contains("warehouseId"));

    ASSERT_TRUE(waitForReport(m_server, "info"));
    const QJsonObject info = jsonObject(reported(m_server, "info"));
    // Comparing the whole key list also proves that authInfo is absent here, unlike in the answer
    // of VarloDeviceApi.
    EXPECT_EQ(info.keys(), QStringList{ "deviceInfo" });
    EXPECT_EQ(info.value("deviceInfo").toObject().value("tevVersion").toString(),
              QString::fromUtf8(kTevVersion));
}

TEST_F(BridgeEndToEnd, ContextInfoAndUserIdAnswerSynchronouslyWithTheSentUserId)
{
    // The direct calls run before any id is sent. The timer then asks every 30 ms, so the page
    // notices the id without being told.
    open("report('context', VarloDeviceApi.getContextInfo());"
         "report('user', JSON.stringify(varloWmsApi.getUserId()));"
         "report('hook', warehouseHook.questionBeforeHook(''));"
         "report('failing', typeof VarloDeviceApi.screenCaptureByTitle(5));"
         "report('title', JSON.stringify(VarloDeviceApi.screenCaptureByTitle('x')));"
         "var timer = setInterval(function() {"
         "  var id = varloWmsApi.getUserId();"
         "  if (id) { clearInterval(timer);"
         "    report('user2', id); report('context2', VarloDeviceApi.getContextInfo()); }"
         "}, 30);");
    // Reports are synchronous and "title" is the last direct one, so the four before it have
    // arrived as well.
    ASSERT_TRUE(waitForReport(m_server, "title"));

    const QJsonObject context = jsonObject(reported(m_server, "context"));
    EXPECT_EQ(context.keys(), (QStringList{ "authInfo", "deviceInfo" }));
    EXPECT_EQ(context.value("authInfo").toObject(), (QJsonObject{ { "userId", "" } }));
    EXPECT_EQ(context.value("deviceInfo").toObject().value("yoma").toString(), QString("yoma-e2e"));
    // Two quote characters are the JSON form of an empty string; an undefined id would not give
    // them.
    EXPECT_EQ(reported(m_server, "user"), QString("\"\""));
    EXPECT_EQ(jsonObject(reported(m_server, "hook")).keys(),
              (QStringList{ "authInfo", "deviceInfo" }));
    // A number as title gives undefined without throwing; an exception would have ended the script
    // before "title" was reported. A string title gives an empty string instead.
    EXPECT_EQ(reported(m_server, "failing"), QString("undefined"));
    EXPECT_EQ(reported(m_server, "title"), QString("\"\""));

    // Sent only after the first answers are in, otherwise those could already hold the id.
    sendUserId("wms-user-7");
    ASSERT_TRUE(waitForReport(m_server, "context2"));
    EXPECT_EQ(reported(m_server, "user2"), QString("wms-user-7"));
    EXPECT_EQ(jsonObject(reported(m_server, "context2")).value("authInfo").toObject(),
              (QJsonObject{ { "userId", "wms-user-7" } }));
}

TEST_F(BridgeEndToEnd, ExtensionsKeepTheirShapes)
{
    // The device keys are sorted because the array comparison below depends on order. typeof does
    // not throw on undeclared names, so two missing globals give "undefinedundefined".
    open("report('shape', JSON.stringify({"
         "  device: Object.keys(VarloDeviceApi).sort(),"
         "  hook: Object.keys(warehouseHook), wms: Object.keys(varloWmsApi),"
         "  noSend: typeof sendMessage + typeof setMessageCallback }));");
    ASSERT_TRUE(waitForReport(m_server, "shape"));
    const QJsonObject shape = jsonObject(reported(m_server, "shape"));
    EXPECT_EQ(shape.value("device").toArray(),
              (QJsonArray{ "explorer", "fixVideo", "getContextInfo", "getTicketImage",
                           "screenCapture", "screenCaptureByTitle", "selectFile" }));
    EXPECT_EQ(shape.value("hook").toArray(), QJsonArray{ "questionBeforeHook" });
    EXPECT_EQ(shape.value("wms").toArray(), QJsonArray{ "getUserId" });
    EXPECT_EQ(shape.value("noSend").toString(), QString("undefinedundefined"));
}

TEST_F(BridgeEndToEnd, AnArgumentOverTheBoundFailsTheCallAndTheRendererKeepsTheUserId)
{
    // Lowered bounds, and a renderer started under them (not the one started ahead).
    using tevcef::wire::Limits;
    auto *bridge = tevcef::bridge::BrowserBridge::instance();
    struct Lowered
    {
        explicit Lowered(tevcef::bridge::BrowserBridge *b) : bridge(b)
        {
            bridge->keepSpareRenderer(false);
            Limits::frameLimit = 1024 * 1024;
            Limits::argumentLimit = Limits::frameLimit - 64 * 1024;
        }
        ~Lowered()
        {
            Limits::frameLimit = Limits::DefaultFrame;
            Limits::argumentLimit = Limits::DefaultFrame - Limits::HeaderRoom;
            bridge->keepSpareRenderer(true);
        }
        tevcef::bridge::BrowserBridge *bridge;
    } lowered(bridge);

    // A title whose encoded arguments (["…"]) are `bytes` long; '€' is three bytes of UTF-8.
    open(QString("var A = %1;"
                 "function title(bytes) { var n = bytes - 4;"
                 "  return '\\u20ac'.repeat(Math.floor(n / 3)) + 'x'.repeat(n % 3); }"
                 "var timer = setInterval(function() {"
                 "  if (!varloWmsApi.getUserId()) return;"
                 "  clearInterval(timer);"
                 "  report('calls', JSON.stringify(["
                 "    VarloDeviceApi.screenCaptureByTitle(title(A + 1)) === undefined,"
                 "    VarloDeviceApi.screenCaptureByTitle(title(A)),"
                 "    varloWmsApi.getUserId()]));"
                 "}, 30);")
             .arg(Limits::argumentLimit)
             .toUtf8());
    const int id = m_client->browser->GetIdentifier();
    ASSERT_TRUE(spinUntil([&] { return bridge->rendererProcessId(id) != 0; }));
    const qint64 renderer = bridge->rendererProcessId(id);
    sendUserId("wms-user-9");
    ASSERT_TRUE(waitForReport(m_server, "calls"));
    EXPECT_EQ(reported(m_server, "calls"), QString(R"([true,"","wms-user-9"])"));
    EXPECT_EQ(bridge->rendererProcessId(id), renderer);
}

} // namespace

int main(int argc, char **argv)
{
    // The environment must be complete before the engine starts, because the renderer process
    // inherits it.
    qputenv("TEV_VERSION", kTevVersion);
    qputenv("YOMA", "yoma-e2e");
    qunsetenv("BROWSER_VERSION");
    qputenv("TEV_SERVERS_VARLOHOSTONLINE", "");
    return runEngineTests(argc, argv, QStringLiteral(TEV_TEST_RENDERER));
}
