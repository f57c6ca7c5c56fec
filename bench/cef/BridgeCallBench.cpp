// Latency of a native call from a page through the renderer process, against two anchors: a
// synchronous request to a handler in the browser process that answers at once, and a bare
// QML WebEngineView page whose prompt() its host answers with the length of the text it got,
// carrying the same argument. The UI thread waits in a real event loop, as the program's own does.

#include "EventWait.h"
#include "TestHttpServer.h"

#include "browser/BrowserBridge.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/tev_engine.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWebEngineProfile>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Fewer calls per batch for large arguments, so that a batch stays near a second.
int callsFor(int argumentBytes)
{
    // The sizes used below give 200 calls for 0 to 10240 bytes and 10 calls for 1048576 bytes.
    return argumentBytes >= 100000 ? 10 : 200;
}

// The reply does not depend on the URL, so runFloor measures the round trip and the sending of the
// argument, not any work on it. The body has to be valid JSON because the page parses it.
class FloorHandler : public QWebEngineUrlSchemeHandler
{
public:
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // The job is the buffer's parent: the reply is read from the buffer after this method has
        // returned, and the buffer goes away with the job.
        auto buffer = new QBuffer(job);
        buffer->setData("{}");
        // QBuffer ignores setData once it is open, so the data goes in first.
        buffer->open(QIODevice::ReadOnly);
        job->reply("application/json", buffer);
    }
};

class BenchClient : public CefClient, public CefLifeSpanHandler
{
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    // Creation is asynchronous; main runs the event loop until this pointer is set, and runBatch
    // then uses it.
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override { browser = b; }
    CefRefPtr<CefBrowser> browser;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

// The host of the bare page: answers its prompt() at once with the length of the default text.
class PromptHost : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void answer(QObject *request)
    {
        // With no second argument to prompt() the text is empty and the answer is "0", which
        // matches the size 0 that runPrompt compares with.
        const QString text = request->property("defaultText").toString();
        QMetaObject::invokeMethod(request, "dialogAccept",
                                  Q_ARG(QString, QString::number(text.size())));
    }
};

// Setting accepted suppresses the engine's own dialog, which would otherwise wait for a user. The
// name promptHost is resolved through the root context, where main sets it.
const char PromptViewQml[] = R"QML(import QtQuick 2.15
import QtWebEngine 1.10
WebEngineView {
    onJavaScriptDialogRequested: {
        if (request.type === JavaScriptDialogRequest.DialogTypePrompt) {
            request.accepted = true
            promptHost.answer(request)
        }
    }
}
)QML";

// State shared by main and the benchmark functions, which receive nothing but the benchmark state
// and so reach it through env. It holds a QQuickView, so it has to be created after the
// QApplication.
struct Environment
{
    tevtest::TestHttpServer server;
    CefRefPtr<BenchClient> client = new BenchClient;
    QQuickView promptView;
    QObject *promptPage = nullptr;
    PromptHost promptHost;
};
Environment *env = nullptr;

// Loaded by both views. Each run function ends in one synchronous POST, which runBatch takes as
// the end of the batch: the milliseconds, or -1 when a returned length differs from the size sent.
// The argument is built before the clock starts, and the clock is read before the report is sent.
// Size 0 means a call without an argument, whose result runNative does not check.
const char Page[] = R"HTML(<!doctype html><html><head><script>
function report(ms) {
  var x = new XMLHttpRequest();
  x.open('POST', '/report', false);
  x.send(String(ms));
}
function argument(size) {
  return size > 0 ? 'x'.repeat(size) : undefined;
}
function runNative(n, size) {
  var a = argument(size);
  var t0 = performance.now();
  if (a === undefined) {
    for (var i = 0; i < n; ++i) tevBench.noop();
  } else {
    for (var i = 0; i < n; ++i) {
      if (tevBench.noop(a) !== size) {
        report(-1);
        return;
      }
    }
  }
  report(performance.now() - t0);
}
function runPrompt(n, size) {
  var a = argument(size);
  var t0 = performance.now();
  for (var i = 0; i < n; ++i) {
    var r = a === undefined ? prompt('q') : prompt('q', a);
    if (+r !== size) {
      report(-1);
      return;
    }
  }
  report(performance.now() - t0);
}
function runFloor(n, size) {
  var a = argument(size);
  var t0 = performance.now();
  for (var i = 0; i < n; ++i) {
    var x = new XMLHttpRequest();
    x.open('GET', 'tevfloor:call?i=' + i + (a === undefined ? ''
        : '&a=' + encodeURIComponent(JSON.stringify([a]))), false);
    x.send();
    JSON.parse(x.responseText);
  }
  report(performance.now() - t0);
}
</script></head><body>bench</body></html>)HTML";

// Runs one batch of calls in the page (the bare one for runPrompt) and returns its duration in
// milliseconds.
double runBatch(const char *function, int calls, int argumentBytes)
{
    // Counted before the script starts, so a quick report is not missed. The next request to
    // arrive counts as the report, so the pages must send nothing else during a batch.
    const int before = env->server.requestCount();
    const QString script = QString("%1(%2, %3);").arg(function).arg(calls).arg(argumentBytes);
    if (qstrcmp(function, "runPrompt") == 0)
        QMetaObject::invokeMethod(env->promptPage, "runJavaScript", Q_ARG(QString, script));
    else
        env->client->browser->GetMainFrame()->ExecuteJavaScript(script, "", 0);
    // The wait has to keep the event loop running: prompt() blocks its page until PromptHost,
    // living in this thread, has answered.
    if (!tevtest::loopUntil([&] { return env->server.requestCount() > before; }, 60000))
        return -1;
    const double ms = env->server.requests().last().body.toDouble();
    // The page's own -1 becomes -2, which leaves -1 to mean that no report came within 60 seconds.
    return ms < 0 ? -2 : ms;
}

void runCalls(benchmark::State &state, const char *function)
{
    const int argumentBytes = int(state.range(0));
    const int calls = callsFor(argumentBytes);
    // The result is ignored; a lasting failure shows up in the first timed batch.
    runBatch(function, calls, argumentBytes); // warm up
    double totalMs = 0;
    for (auto _ : state) {
        const double ms = runBatch(function, calls, argumentBytes);
        if (ms < 0) {
            state.SkipWithError(ms == -1 ? "the page did not report"
                                         : "the argument did not arrive whole");
            return;
        }
        totalMs += ms;
        // The page's own clock is used, so delivering the script and the report is left out of the
        // time.
        state.SetIterationTime(ms / 1000.0);
    }
    // Five batches of 200 calls taking 500 ms together give 500 * 1000 / 1000 = 500 us per call.
    state.counters["us_per_call"] = totalMs * 1000.0 / double(state.iterations() * calls);
}

void BM_NativeCallThroughRenderer(benchmark::State &state)
{
    runCalls(state, "runNative");
}
// The reported time is that of a batch, and the largest size has fewer calls, so compare sizes by
// us_per_call.
BENCHMARK(BM_NativeCallThroughRenderer)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)->Arg(10)->Arg(10 * 1024)->Arg(1024 * 1024);

void BM_SyncRequestFloor(benchmark::State &state)
{
    runCalls(state, "runFloor");
}
BENCHMARK(BM_SyncRequestFloor)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)->Arg(10)->Arg(10 * 1024)->Arg(1024 * 1024);

// An even count averages the two middle values: 1, 2, 4, 9 gives 3. The vector is a copy, so
// sorting leaves the caller's order alone.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty()   ? 0
        : v.size() % 2 ? v[v.size() / 2]
                       : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Native calls and bare prompt() calls in alternating batches, so that both see the same load;
// the time is the native calls'. Counters: medians per call and their ratio.
void BM_NativeCallAgainstBarePrompt(benchmark::State &state)
{
    const int argumentBytes = int(state.range(0));
    const int calls = callsFor(argumentBytes);
    runBatch("runNative", calls, argumentBytes); // warm up
    runBatch("runPrompt", calls, argumentBytes);
    std::vector<double> native, prompt;
    bool promptFirst = false;
    for (auto _ : state) {
        double ms[2];
        // With promptFirst false, k = 0 runs runNative and k = 1 runs runPrompt; with it true the
        // order is reversed.
        for (int k = 0; k < 2; ++k)
            ms[k] = runBatch((k == 0) == promptFirst ? "runPrompt" : "runNative", calls,
                             argumentBytes);
        // Maps the results back from running order to kind, so this must come before promptFirst
        // is flipped.
        const double nativeMs = promptFirst ? ms[1] : ms[0];
        const double promptMs = promptFirst ? ms[0] : ms[1];
        promptFirst = !promptFirst;
        if (nativeMs < 0 || promptMs < 0) {
            state.SkipWithError(std::min(nativeMs, promptMs) == -1
                                    ? "a page did not report"
                                    : "the argument did not arrive whole");
            return;
        }
        native.push_back(nativeMs * 1000.0 / calls);
        prompt.push_back(promptMs * 1000.0 / calls);
        state.SetIterationTime(nativeMs / 1000.0);
    }
    state.counters["native_us"] = median(native);
    state.counters["prompt_us"] = median(prompt);
    // Ratio of the two medians, not the median of per-round ratios; above 1 the native call is the
    // slower one.
    state.counters["ratio"] = median(native) / median(prompt);
}
BENCHMARK(BM_NativeCallAgainstBarePrompt)
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->Arg(0)
    ->Arg(100)
    ->Arg(10 * 1024)
    ->Arg(1024 * 1024);

} // namespace

int main(int argc, char **argv)
{
    // Custom schemes have to be registered before the engine and the application object exist.
    // Path syntax fits "tevfloor:call?i=0", which has no host, and CorsEnabled lets the http page
    // request it from another origin.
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
    // The profile does not own the handler; as a local declared here it outlives the environment
    // and the CefShutdown call.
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
    // The browser pointer is tested first because it is null until OnAfterCreated. IsLoading can
    // also be false before a load has begun, hence the check for a document.
    if (!tevtest::loopUntil([&] {
            return environment.client->browser && !environment.client->browser->IsLoading()
                && environment.client->browser->HasDocument();
        })) {
        std::fprintf(stderr, "bench: the page did not load\n");
        return 1;
    }
    const int id = environment.client->browser->GetIdentifier();
    if (!tevtest::loopUntil([&] { return tevcef::bridge::BrowserBridge::instance()->rendererReady(id); },
                            10000)) {
        std::fprintf(stderr, "bench: the renderer %s did not start\n", BENCH_RENDERER_PATH);
        return 1;
    }

    // The bare page, in a view of its own beside the browser's.
    environment.promptView.rootContext()->setContextProperty("promptHost", &environment.promptHost);
    // Using the view's engine makes promptHost, set on that engine's root context, visible to the
    // component.
    QQmlComponent component(environment.promptView.engine());
    component.setData(PromptViewQml, QUrl());
    auto page = qobject_cast<QQuickItem *>(component.create());
    if (!page) {
        std::fprintf(stderr, "bench: the bare page view: %s\n",
                     qPrintable(component.errorString()));
        return 1;
    }
    environment.promptPage = page;
    // This sets the visual parent and does not pass on ownership, so main deletes the page itself.
    page->setParentItem(environment.promptView.contentItem());
    page->setSize(QSizeF(400, 300));
    environment.promptView.resize(400, 300);
    environment.promptView.show();
    page->setProperty("url", QUrl(environment.server.url("/bench.html")));
    // Not loading is also true before the load starts, so full progress is required as well.
    if (!tevtest::loopUntil([&] {
            return page->property("loadProgress").toInt() == 100
                && !page->property("loading").toBool();
        })) {
        std::fprintf(stderr, "bench: the bare page did not load\n");
        return 1;
    }
    // Lets late work of both pages finish, since a stray request would be taken for a batch's
    // report.
    tevtest::loopFor(500);

    benchmark::RunSpecifiedBenchmarks();
    // Deleted while the view, its engine and promptHost still exist.
    delete page;

    // Closing finishes in the event loop, which therefore runs for a moment before CefShutdown.
    environment.client->browser->GetHost()->CloseBrowser(true);
    tevtest::loopFor(300);
    CefShutdown();
    return 0;
}

#include "BridgeCallBench.moc"
