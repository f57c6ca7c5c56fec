/*
 * Starts a real browser engine for a test program, opens and closes browsers in it and collects
 * what pages and the renderer send back. Engine callbacks on TestClient set fields that
 * openBrowser and closeBrowser wait for while the event loop runs. Page results travel separately,
 * as HTTP posts that are read from the test server.
 */
#include "BridgeEndToEndSupport.h"

#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace bridgetest {

void TestClient::OnAfterCreated(CefRefPtr<CefBrowser> created)
{
    browser = created;
}

void TestClient::OnBeforeClose(CefRefPtr<CefBrowser>)
{
    closed = true;
}

// Types and strings stay parallel: entry i of one describes entry i of the other.
bool TestClient::OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                          CefRefPtr<CefProcessMessage> message)
{
    ReceivedMessage received;
    received.name = message->GetName().toQString();
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    for (size_t i = 0; i < list->GetSize(); ++i) {
        received.types.push_back(list->GetType(i));
        received.strings << (list->GetType(i) == VTYPE_STRING
                                 ? list->GetString(i).toQString()
                                 : QStringLiteral("<type %1>").arg(list->GetType(i)));
    }
    messages.push_back(received);
    return true;
}

// Creation ends in OnAfterCreated, so the event loop must run first. After a timeout the client is
// still returned, with a null browser.
CefRefPtr<TestClient> openBrowser(const QString &url)
{
    CefRefPtr<TestClient> client = new TestClient();
    CefWindowInfo windowInfo;
    windowInfo.width = 400;
    windowInfo.height = 300;
    CefBrowserSettings settings;
    EXPECT_TRUE(
        CefBrowserHost::CreateBrowser(windowInfo, client.get(), CefString(url), settings, nullptr));
    EXPECT_TRUE(spinUntil([&] { return client->browser != nullptr; }));
    return client;
}

// Accepts a null client or one already closed. The reference is dropped at the end because the
// engine must not shut down while browsers are still held.
void closeBrowser(CefRefPtr<TestClient> client)
{
    if (!client || !client->browser)
        return;
    client->browser->GetHost()->CloseBrowser(true);
    spinUntil([&] { return client->closed; }, 10000);
    client->browser = nullptr;
}

// The false argument makes the request synchronous: the script goes on only after the server's
// answer, so reports arrive in script order.
const char kReportScript[]
    = "<script>function report(name, text) {"
      "  var x = new XMLHttpRequest(); x.open('POST', '/report/' + name, false);"
      "  x.send(String(text)); }</script>";

// The script is inserted unescaped and must not contain a closing script tag.
QByteArray page(const QByteArray &script)
{
    return QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\">") + kReportScript
        + "<script>" + script + "</script></head><body>bridge test</body></html>";
}

// The last report wins. A missing one compares equal to an empty one, so wait for it first.
QString reported(const tevtest::TestHttpServer &server, const QByteArray &name)
{
    const QByteArray path = "/report/" + name;
    const QList<tevtest::TestHttpRequest> requests = server.requests(path);
    return requests.isEmpty() ? QString() : QString::fromUtf8(requests.last().body);
}

// Earlier reports count too, so a later value needs a new name.
bool waitForReport(const tevtest::TestHttpServer &server, const QByteArray &name, int timeoutMs)
{
    const QByteArray path = "/report/" + name;
    return spinUntil([&] { return server.requestCount(path) > 0; }, timeoutMs);
}

QJsonObject jsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The temporary directories are declared first and therefore outlive the application object.
int runEngineTests(int argc, char **argv, const QString &rendererProgram)
{
    tevtest::TestUserDataDir home;
    QTemporaryDir cache;
    CefPrepareEngine();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    CefSettings settings;
    settings.no_sandbox = 1;
    settings.browser_subprocess_path = CefString(rendererProgram);
    settings.cache_path = CefString(cache.path());
    if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr)) {
        fprintf(stderr, "engine did not start\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    CefShutdown();
    return result;
}

} // namespace bridgetest
