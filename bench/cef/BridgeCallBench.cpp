// Latency of a native call from a page through the renderer process, against the floor: a
// synchronous request to a handler in the browser process that answers at once.

#include "EventWait.h"
#include "TestHttpServer.h"

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/tev_engine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQuickWebEngineProfile>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <benchmark/benchmark.h>

namespace {

constexpr int CallsPerIteration = 200;

class FloorHandler : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        auto buffer = new QBuffer(job);
        buffer->setData("{}");
        buffer->open(QIODevice::ReadOnly);
        job->reply("application/json", buffer);
    }
};

class BenchClient : public CefClient, public CefLifeSpanHandler
{
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    CefRefPtr<CefBrowser> browser;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

struct Environment
{
    tevtest::TestHttpServer server;
    CefRefPtr<BenchClient> client = new BenchClient;
    int reports = 0;
};
Environment *env = nullptr;

const char Page[] = R"HTML(<!doctype html><html><head><script>
function report(ms) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', false);
  x.send(String(ms));
}
function runNative(n) {
  var t0 = performance.now();
  for (var i = 0; i < n; ++i) tevBench.noop();
  report(performance.now() - t0);
}
function runFloor(n) {
  var t0 = performance.now();
  for (var i = 0; i < n; ++i) {
    var x = new XMLHttpRequest();
    x.open('GET', 'tevfloor:call?i=' + i, false);
    x.send();
    JSON.parse(x.responseText);
  }
  report(performance.now() - t0);
}
</script></head><body>bench</body></html>)HTML";

// Runs one batch of calls in the page and returns its duration in milliseconds.
double runBatch(const char *function)
{
    const int before = env->server.requestCount();
    env->client->browser->GetMainFrame()->ExecuteJavaScript(
        QString("%1(%2);").arg(function).arg(CallsPerIteration), "", 0);
    if (!tevtest::waitUntil([&] { return env->server.requestCount() > before; }))
        return -1;
    return env->server.requests().last().body.toDouble();
}

void runCalls(benchmark::State &state, const char *function)
{
    runBatch(function); // warm up
    runBatch(function);
    double totalMs = 0;
    for (auto _ : state) {
        const double ms = runBatch(function);
        if (ms < 0) {
            state.SkipWithError("the page did not report");
            return;
        }
        totalMs += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["us_per_call"]
        = totalMs * 1000.0 / double(state.iterations() * CallsPerIteration);
}

void BM_NativeCallThroughRenderer(benchmark::State &state)
{
    runCalls(state, "runNative");
}
BENCHMARK(BM_NativeCallThroughRenderer)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_SyncRequestFloor(benchmark::State &state)
{
    runCalls(state, "runFloor");
}
BENCHMARK(BM_SyncRequestFloor)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QWebEngineUrlScheme floor("tevfloor");
    floor.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    floor.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    tevcef::registerScheme(floor);
    CefPrepareEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    CefSettings settings;
    settings.no_sandbox = 1;
    settings.browser_subprocess_path = BENCH_RENDERER_PATH;
    if (!CefInitialize(CefMainArgs(argc, argv), settings, nullptr, nullptr))
        return 1;
    FloorHandler floorHandler;
    tevcef::profile()->installUrlSchemeHandler("tevfloor", &floorHandler);

    Environment environment;
    env = &environment;
    environment.server.start();
    environment.server.setReply("/bench.html", tevtest::TestHttpReply::html(Page));
    CefWindowInfo window;
    window.width = 400;
    window.height = 300;
    CefBrowserHost::CreateBrowser(window, environment.client.get(),
                                  environment.server.url("/bench.html"), CefBrowserSettings(),
                                  nullptr);
    if (!tevtest::waitUntil([&] {
            return environment.client->browser && !environment.client->browser->IsLoading()
                && environment.client->browser->HasDocument();
        }))
        return 1;
    tevtest::spinFor(500);

    benchmark::RunSpecifiedBenchmarks();

    environment.client->browser->GetHost()->CloseBrowser(true);
    tevtest::spinFor(300);
    CefShutdown();
    return 0;
}
