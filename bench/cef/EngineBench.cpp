// Time from asking for a page view to the end of its first load: a browser of the engine layer
// (CreateBrowser to OnLoadEnd) against a bare QQuickView holding a WebEngineView (view built to
// its loadingChanged success), on the same local page.
//
// The engine's browsers run with the program's own renderer (TevChromeProcess, which the build
// names here); the benchmark stops when that renderer cannot start.
//
// Run under a display (xvfb-run -a), as root with QTWEBENGINE_DISABLE_SANDBOX=1, and with
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu where there is no GPU.

#include "EventWait.h"
#include "TestHttpServer.h"
#include "browser/BrowserBridge.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/tev_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWebEngineProfile>
#include <QTemporaryDir>
#include <QtWebEngine/QtWebEngine>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

tevtest::TestHttpServer *g_server = nullptr;

const QByteArray kPage = "<html><head><title>Stock</title></head><body><table>"
                         "<tr><td>7</td><td>3</td></tr></table></body></html>";

void spinUntil(const std::function<bool()> &done)
{
    tevtest::loopUntil(done, 30000);
}

class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler
{
public:
    CefRefPtr<CefBrowser> browser;
    bool loaded = false;
    bool closed = false;

    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override
    {
        loaded = status == 200;
    }
    IMPLEMENT_REFCOUNTING(BenchClient);
};

void BM_EngineCreateBrowserToLoadEnd(benchmark::State &state)
{
    const QString url = g_server->url("/page");
    for (auto _ : state) {
        CefRefPtr<BenchClient> client = new BenchClient;
        CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), url, CefBrowserSettings(),
                                      nullptr);
        spinUntil([&] { return client->loaded; });
        state.PauseTiming();
        if (!client->loaded)
            state.SkipWithError("the page did not load");
        client->browser->GetHost()->CloseBrowser(true);
        spinUntil([&] { return client->closed; });
        client->browser = nullptr;
        // The closed browser's view goes now, as the bare view does below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EngineCreateBrowserToLoadEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// What a program without the layer does: one shared QML engine, a QQuickView per page.
class LoadProbe : public QObject
{
    Q_OBJECT
public:
    bool loaded = false;
    Q_INVOKABLE void done(int status) { loaded = loaded || status == 2; }
};

void BM_BareQuickViewToLoadEnd(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString qml = dir.filePath("view.qml");
    {
        QFile f(qml);
        f.open(QIODevice::WriteOnly);
        f.write("import QtQuick 2.15\nimport QtWebEngine 1.10\n"
                "WebEngineView { onLoadingChanged: probe.done(loadRequest.status) }\n");
    }
    QQmlEngine engine;
    LoadProbe probe;
    engine.rootContext()->setContextProperty("probe", &probe);
    auto *profile = new QQuickWebEngineProfile(&engine);
    profile->setOffTheRecord(true);
    const QUrl url(g_server->url("/page"));
    for (auto _ : state) {
        probe.loaded = false;
        auto view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setSource(QUrl::fromLocalFile(qml));
        view->rootObject()->setProperty("profile", QVariant::fromValue(profile));
        view->resize(1000, 700);
        view->show();
        view->rootObject()->setProperty("url", url);
        spinUntil([&] { return probe.loaded; });
        state.PauseTiming();
        if (!probe.loaded)
            state.SkipWithError("the page did not load");
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareQuickViewToLoadEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    CefPrepareEngine();
    QApplication app(argc, argv);
    QTemporaryDir cache;
    CefSettings settings;
    settings.no_sandbox = 1;
    settings.log_severity = LOGSEVERITY_DISABLE;
    settings.browser_subprocess_path = TEV_CHROME_PROCESS_PATH;
    if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr))
        return 1;
    tevtest::TestHttpServer server;
    if (!server.start())
        return 1;
    server.setReply("/page", tevtest::TestHttpReply::html(kPage));
    g_server = &server;
    // Both variants start from a running engine with a renderer already up.
    {
        CefRefPtr<BenchClient> warm = new BenchClient;
        CefBrowserHost::CreateBrowser(CefWindowInfo(), warm.get(), server.url("/page"),
                                      CefBrowserSettings(), nullptr);
        spinUntil([&] { return warm->loaded; });
        const int id = warm->browser ? warm->browser->GetIdentifier() : 0;
        if (!warm->loaded || !tevcef::bridge::BrowserBridge::instance()->rendererReady(id)) {
            std::fprintf(stderr, "bench: the renderer %s did not start\n",
                         TEV_CHROME_PROCESS_PATH);
            return 1;
        }
        warm->browser->GetHost()->CloseBrowser(true);
        spinUntil([&] { return warm->closed; });
    }
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    CefShutdown();
    return 0;
}

#include "EngineBench.moc"
