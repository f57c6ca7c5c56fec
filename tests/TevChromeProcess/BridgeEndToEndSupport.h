#pragma once

// A real engine with real pages for the bridge's end-to-end tests: the engine starts the renderer
// program named at build time, pages come from a local HTTP server and report back to it.

#include "EventWait.h"
#include "TestHttpServer.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_life_span_handler.h"
#include "include/cef_process_message.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace bridgetest {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns `done()`.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    return tevtest::waitUntil(done, timeoutMs);
}

// One process message as the browser side received it: its name and its entries as text
// (non-string entries as "<type N>").
struct ReceivedMessage
{
    QString name;
    std::vector<CefValueType> types;
    QStringList strings;
};

class TestClient : public CefClient, public CefLifeSpanHandler
{
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    CefRefPtr<CefBrowser> browser;
    bool closed = false;
    std::vector<ReceivedMessage> messages;

    IMPLEMENT_REFCOUNTING(TestClient);
};

// Starts the engine, with rendererProgram as its renderer, before the tests and stops it after.
int runEngineTests(int argc, char **argv, const QString &rendererProgram);

// Opens a top-level browser on `url` and waits until it exists.
CefRefPtr<TestClient> openBrowser(const QString &url);
void closeBrowser(CefRefPtr<TestClient> client);

// The page script's reports: each `report(name, text)` of the page is a POST to /report/<name>.
// The page helper below defines report() and is placed before a page's own script.
extern const char kReportScript[];
QByteArray page(const QByteArray &script);
QString reported(const tevtest::TestHttpServer &server, const QByteArray &name);
bool waitForReport(const tevtest::TestHttpServer &server, const QByteArray &name,
                   int timeoutMs = 20000);
QJsonObject jsonObject(const QString &text);

} // namespace bridgetest
