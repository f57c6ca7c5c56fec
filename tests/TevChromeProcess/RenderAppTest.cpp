/*
 * Tests the renderer's app object directly, with no browser and no page. The script texts it
 * builds are compared character by character, and the device script is also run in Qt's JavaScript
 * engine. Process messages are passed straight to the app, and their effect is read back through
 * the handler function that pages would call. That handler exists only after OnWebKitInitialized,
 * so tests that store a user id call it first.
 */
#include "QCefViewRenderApp.h"

#include "include/cef_process_message.h"
#include "include/cef_v8.h"

#include <QJSEngine>
#include <QSysInfo>

#include <gtest/gtest.h>

namespace {

// The extension texts as pages must receive them, character for character.
const char kWarehouseHook[]
    = "var warehouseHook;if (!warehouseHook)  warehouseHook = {};(function() {    "
      "warehouseHook.questionBeforeHook = function(qstr) {    native function questionBeforeHook();"
      "    return questionBeforeHook(qstr);  };})();";
// Here the whole function depends on the if, so an existing VarloDeviceApi is left untouched. The
// other two texts keep an existing object but set their function on it again.
const char kDeviceApi[]
    = "var VarloDeviceApi;if (!VarloDeviceApi)(function() {  VarloDeviceApi = {};  "
      "VarloDeviceApi.screenCapture = function(qstr) {    native function screenCapture();    "
      "return screenCapture(qstr);  };  VarloDeviceApi.screenCaptureByTitle = function(qstr) {    "
      "native function screenCaptureByTitle();    return screenCaptureByTitle(qstr);  };  "
      "VarloDeviceApi.fixVideo = function(mp4File, fileFixed) {    native function fixVideo();    "
      "return fixVideo(mp4File, fileFixed);  };  VarloDeviceApi.explorer = function(obj) {    "
      "native function explorer();    return explorer(obj);  };  VarloDeviceApi.selectFile = "
      "function(title, filter) {    native function selectFile();    return selectFile(title, "
      "filter);  };  VarloDeviceApi.getTicketImage = function() {    native function "
      "getTicketImage();    return getTicketImage();  };  VarloDeviceApi.getContextInfo = "
      "function() {    native function getContextInfo();    return getContextInfo();  };})();";
// The page calls getUserId, but the native function behind it is getWmsUserId, and that is the
// name the handler receives.
const char kWms[] = "var varloWmsApi;if (!varloWmsApi)  varloWmsApi = {};(function() {    "
                    "varloWmsApi.getUserId = function() {    native function getWmsUserId();    "
                    "return getWmsUserId();  };})();";

// Sets variables for one test and unsets them at its end; earlier values are not restored. Only
// the name pointers are kept, so the names must outlive the guard, as string literals do.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(std::initializer_list<std::pair<const char *, QByteArray>> values)
    {
        for (const auto &value : values) {
            m_names << value.first;
            // A null array unsets the variable, while an empty but non-null one sets it to empty
            // text.
            if (value.second.isNull())
                qunsetenv(value.first);
            else
                qputenv(value.first, value.second);
        }
    }
    ~EnvironmentGuard()
    {
        for (const char *name : m_names)
            qunsetenv(name);
    }

private:
    QList<const char *> m_names;
};

// The device code with its native declaration dropped, run in a plain JavaScript engine.
QJSValue runDeviceCode(QJSEngine &engine, const std::string &code)
{
    QString script = QString::fromStdString(code);
    // The native declaration is an extension of the page engine's syntax and would be a syntax
    // error here. Without it getContextInfo can still be defined, but calling it would find no
    // getDeviceInfo.
    script.replace(QStringLiteral("native function getDeviceInfo();"), QString());
    const QJSValue result = engine.evaluate(script);
    EXPECT_FALSE(result.isError()) << result.toString().toStdString();
    return engine.globalObject().property(QStringLiteral("VarloDevice"));
}

class RenderAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No warehouse server: the warehouse lookup ends at once with empty values.
        qputenv("TEV_SERVERS_VARLOHOSTONLINE", "");
        // A new app for each test, so no handler or user id carries over.
        m_app = new QCefViewRenderApp();
    }

    // Entry 0 repeats the message name by convention and the content follows in entry 1; callers
    // pass both.
    CefRefPtr<CefProcessMessage> message(const char *name, const QStringList &entries)
    {
        CefRefPtr<CefProcessMessage> msg = CefProcessMessage::Create(name);
        for (int i = 0; i < entries.size(); ++i)
            msg->GetArgumentList()->SetString(static_cast<size_t>(i), entries[i]);
        return msg;
    }

    // Reads the stored id the way a page does. The handler must exist. "<unset>" tells a call that
    // gave no result from one that gave an empty id.
    QString userId()
    {
        CefRefPtr<CefV8Value> result;
        CefString exception;
        EXPECT_TRUE(m_app->v8Handler()->Execute("getWmsUserId", nullptr, {}, result, exception));
        return result ? result->GetStringValue().toQString() : QStringLiteral("<unset>");
    }

    CefRefPtr<QCefViewRenderApp> m_app;
};

TEST_F(RenderAppTest, FixedExtensionTextsAreExact)
{
    EXPECT_EQ(m_app->buildWarehouseHookCode(), kWarehouseHook);
    EXPECT_EQ(m_app->buildToskDeviceApi(), kDeviceApi);
    EXPECT_EQ(m_app->buildWmsCode(), kWms);
    // The lengths are a second check: they still fail when a text and its expected constant are
    // changed together by mistake.
    EXPECT_EQ(m_app->buildWarehouseHookCode().size(), 212u);
    EXPECT_EQ(m_app->buildToskDeviceApi().size(), 935u);
    EXPECT_EQ(m_app->buildWmsCode().size(), 175u);
}

TEST_F(RenderAppTest, DeviceCodeWritesEachValueAsAnEscapedStringLiteral)
{
    // The values cover what could end or break a string literal: both quote kinds, a backslash,
    // line breaks, a control character and the separators U+2028 and U+2029. One ordinary
    // non-ASCII character is added, which must pass unchanged.
    EnvironmentGuard env(
        { { "TEV_VERSION", QByteArray("2.0'8") },
          { "BROWSER_VERSION", QByteArray("a\\b\"c") },
          { "YOMA_URL", QByteArray("line1\nline2\r\tend\x01") },
          { "YOMA", QString::fromUtf8("p\u2028q\u2029r \xE6\x9D\x8E").toUtf8() } });
    const std::string code = m_app->buildDeviceCode();
    // Built from the same system calls at run time, so the expected text fits whatever machine
    // runs the test.
    const std::string os = (QSysInfo::productType() + ' ' + QSysInfo::productVersion() + ' '
                            + QSysInfo::kernelVersion())
                               .toStdString();
    // For example, 2.0'8 must be written as 2.0\'8, and the line feed between line1 and line2 as a
    // backslash followed by n.
    const std::string expected = "var VarloDevice;if (!VarloDevice)  VarloDevice = {};(function() {"
                                 "  VarloDevice.VarloVersion = '2.0\\'8';"
                                 "  VarloDevice.browserVersion = 'a\\\\b\\\"c';"
                                 "  VarloDevice.yomaUrl = 'line1\\nline2\\r\\tend\\x01';"
                                 "  VarloDevice.yoma = 'p\\u2028q\\u2029r \xE6\x9D\x8E';"
                                 "  VarloDevice.osVersion = '"
        + os + "';  VarloDevice.arch = '" + QSysInfo::currentCpuArchitecture().toStdString()
        + "';  VarloDevice.warehouseId = '';"
          "  VarloDevice.getContextInfo = function() {    native function getDeviceInfo();"
          "    return getDeviceInfo();  };})();";
    EXPECT_EQ(code, expected);

    // The page reads back exactly the values of the environment.
    QJSEngine engine;
    // The exact text alone would not prove that the escapes are right; running it shows that they
    // decode to the original values.
    const QJSValue device = runDeviceCode(engine, code);
    EXPECT_EQ(device.property("VarloVersion").toString(), QString("2.0'8"));
    EXPECT_EQ(device.property("browserVersion").toString(), QString("a\\b\"c"));
    EXPECT_EQ(device.property("yomaUrl").toString(), QString("line1\nline2\r\tend\x01"));
    EXPECT_EQ(device.property("yoma").toString(),
              QString::fromUtf8("p\u2028q\u2029r \xE6\x9D\x8E"));
    // Only tested for being callable, because its native part was removed for this engine.
    EXPECT_TRUE(device.property("getContextInfo").isCallable());
}

TEST_F(RenderAppTest, UnsetVariablesGiveEmptyTextsAndAnExistingObjectKeepsOthers)
{
    EnvironmentGuard env({ { "TEV_VERSION", QByteArray() }, { "YOMA", QByteArray("y1") } });
    QJSEngine engine;
    // Declaring the variable again keeps its value, so the script must add to this object; "own"
    // would vanish if it made a new one.
    engine.evaluate("var VarloDevice = {own: 5};");
    const QJSValue device = runDeviceCode(engine, m_app->buildDeviceCode());
    EXPECT_EQ(device.property("VarloVersion").toString(), QString(""));
    EXPECT_TRUE(device.property("VarloVersion").isString());
    EXPECT_EQ(device.property("yoma").toString(), QString("y1"));
    EXPECT_EQ(device.property("own").toInt(), 5);
}

TEST_F(RenderAppTest, UserIdMessageStoresTheDecodedIdAndLaterOnesReplaceIt)
{
    // Before the page engine starts there is no handler: the message changes nothing.
    EXPECT_FALSE(m_app->OnProcessMessageReceived(nullptr, PID_BROWSER,
                                                 message("UserId", { "UserId", "YQ==" })));
    EXPECT_FALSE(m_app->v8Handler());

    m_app->OnWebKitInitialized();
    ASSERT_TRUE(m_app->v8Handler());
    // The id "a" sent before the start ("YQ==") was dropped, not kept for the handler made later.
    EXPECT_EQ(userId(), QString(""));

    struct Case
    {
        QByteArray sent; // base64 as the cookie holds it
        QString stored;
    };
    // All cases run on the same handler in this order, so each one must replace the id before it,
    // and the last clears it. The length 5 keeps the bytes after the zero in the sent data:
    // "YWIAY2Q=" decodes to five bytes, of which "ab" is stored.
    const Case cases[] = {
        { QByteArray("alice").toBase64(), "alice" },
        { QByteArray("bob-42").toBase64(), "bob-42" },
        { QString::fromUtf8("\xE6\x9D\x8E\xE9\x9B\xB7").toUtf8().toBase64(),
          QString::fromUtf8("\xE6\x9D\x8E\xE9\x9B\xB7") },
        { QByteArray("ab\0cd", 5).toBase64(), "ab" }, // text ends at the first zero byte
        { "", "" },
    };
    for (const Case &c : cases) {
        // The answer is false even when the id was stored, so it says nothing about success.
        EXPECT_FALSE(m_app->OnProcessMessageReceived(
            nullptr, PID_BROWSER, message("UserId", { "UserId", QString::fromLatin1(c.sent) })));
        EXPECT_EQ(userId(), c.stored) << c.sent.constData();
    }
}

TEST_F(RenderAppTest, OtherMessagesAnswerFalseAndChangeNothing)
{
    m_app->OnWebKitInitialized();
    // Stores a known id first; a message accepted by mistake would change it to "new".
    m_app->OnProcessMessageReceived(
        nullptr, PID_BROWSER,
        message("UserId", { "UserId", QString(QByteArray("keep").toBase64()) }));
    // The first two differ from the real name only in case, so the match must be case-sensitive.
    const char *names[] = { "userid", "USERID", "sendMessage", "Other", "" };
    for (const char *name : names) {
        EXPECT_FALSE(m_app->OnProcessMessageReceived(
            nullptr, PID_BROWSER, message(name, { name, QString(QByteArray("new").toBase64()) })))
            << name;
    }
    // No page registered a callback: the reply ends with false.
    EXPECT_FALSE(m_app->OnProcessMessageReceived(
        nullptr, PID_BROWSER, message("CallbackFunc", { "CallbackFunc", "{}" })));
    EXPECT_EQ(userId(), QString("keep"));
}

TEST_F(RenderAppTest, CallbackMessageBeforeThePageEngineStartsIsFalse)
{
    // The app must cope with having no handler yet, as OnWebKitInitialized was not called.
    EXPECT_FALSE(m_app->OnProcessMessageReceived(nullptr, PID_BROWSER,
                                                 message("CallbackFunc", { "CallbackFunc", "x" })));
}

TEST_F(RenderAppTest, RenderProcessHandlerIsTheAppItself)
{
    CefRefPtr<CefRenderProcessHandler> handler = m_app->GetRenderProcessHandler();
    // The cast picks the handler base inside the app, whose address may differ from the app's own.
    EXPECT_EQ(handler.get(), static_cast<CefRenderProcessHandler *>(m_app.get()));
}

} // namespace
