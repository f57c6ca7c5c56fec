// Twenty tabs opened on a local page and closed again, five rounds: the time from asking for a
// tab to its page's load end, and the resident memory (RSS) of the whole process tree after
// each round, once the closed pages are gone.
//   BM_MainWindowTabs: pop-ups of TevBrowser's main window (MainWindowBrowser::onNewTab, closed
//                      by closeAllBrowserTab);
//   BM_PageViews:      the page views alone (PTevCefView in a shown page stack, made current
//                      like a selected tab), deleted at the round's end: the engine layer's share;
//   BM_BareQuickViews: a QQuickView holding a WebEngineView per tab, deleted at the round's end.
// Run each in a process of its own, so that one does not inherit the other's engine:
//   tevbrowser_tabs_bench --benchmark_filter=MainWindow
//   tevbrowser_tabs_bench --benchmark_filter=PageViews
//   tevbrowser_tabs_bench --benchmark_filter=Bare
// under a display (xvfb-run -a), as root with QTWEBENGINE_DISABLE_SANDBOX=1, and with
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu where there is no GPU.
#include "BrowserContentWrapper.h"
#include "CCefManager.h"
#include "EventWait.h"
#include "MainWindowBrowser.h"
#include "PTevCefView.h"
#include "ProcessTree.h"
#include "TestHttpServer.h"
#include "TestUserDataDir.h"

#include "include/tev_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Points at a local of main, which sets it before the benchmarks run.
tevtest::TestHttpServer *g_server = nullptr;
constexpr int kTabs = 20;
constexpr int kRounds = 5;

// RSS counts a page shared by several processes once in each of them, so this sum can exceed the
// physical memory the tree holds.
double rssMb()
{
    return benchtree::treeKb(QCoreApplication::applicationPid(), "Rss:") / 1024.0;
}

// After closing: deleted views go, the engine releases their processes' memory.
void settle()
{
    // Twenty turns of 100 ms, about two seconds. Deferred deletes are sent explicitly because
    // processing events outside an event loop does not deliver them, and the call is repeated
    // because one deletion may schedule others.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tevtest::spinFor(100);
    }
}

// Works on a sorted copy of the times. With the full 100 samples (5 rounds of 20 tabs) it takes
// index 50, the upper of the two middle values; without samples the median is 0. Memory is
// reported per round, numbered from 1, so that growth from round to round stays visible.
void report(benchmark::State &state, const std::vector<double> &perTab,
            const std::vector<double> &rounds)
{
    std::vector<double> sorted = perTab;
    std::sort(sorted.begin(), sorted.end());
    state.counters["tab_ms_median"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    for (size_t i = 0; i < rounds.size(); ++i)
        state.counters["rss_MB_round" + std::to_string(i + 1)] = rounds[i];
}

void BM_MainWindowTabs(benchmark::State &state)
{
    const QString url = g_server->url("/page");
    std::vector<double> perTab, rounds;
    MainWindowBrowser window;
    window.show();
    auto *contents = window.findChild<BrowserContentWrapper *>();
    // The home page has to finish first, otherwise its load would run into the first tab's time
    // and the start figure would lack part of its memory.
    tevtest::waitUntil([&] { return contents->homeView() && !contents->homeView()->browserIsLoading(); });
    settle();
    std::fprintf(stderr, "start: %.0f MB\n", rssMb());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            for (int i = 0; i < kTabs; ++i) {
                QElapsedTimer timer;
                timer.start();
                window.onNewTab(url, QString());
                PBrowserTabItemX *tab = nullptr;
                // The tab just opened is recognised by being the selected one, so this lookup
                // relies on onNewTab selecting what it opens. The search is repeated for each tab
                // because the set of tab items changes.
                for (PBrowserTabItemX *t : window.findChildren<PBrowserTabItemX *>()) {
                    if (t->isSelected())
                        tab = t;
                }
                PTevCefView *view = contents->viewOf(tab);
                if (!view) {
                    state.SkipWithError("no page view for the new tab");
                    return;
                }
                // The spy starts empty and belongs to this one view, so load ends of earlier tabs
                // cannot satisfy the wait.
                QSignalSpy loads(view, SIGNAL(loadEnd(int)));
                if (!tevtest::loopUntil([&] { return !loads.isEmpty(); }, 30000)) {
                    state.SkipWithError("a tab's page did not load");
                    return;
                }
                // The sample runs from before onNewTab to the load end, so it includes looking up
                // the tab and its view.
                perTab.push_back(timer.nsecsElapsed() / 1e6);
            }
            // All tabs of a round are open together until here; memory is read only after the
            // closed pages have had time to go.
            window.closeAllBrowserTab();
            settle();
            rounds.push_back(rssMb());
            std::fprintf(stderr, "round %d: %.0f MB\n", round + 1, rounds.back());
        }
    }
    report(state, perTab, rounds);
}
// One iteration, because the rounds inside are the repetition. The benchmark's own time covers all
// rounds with their settling pauses; the time per tab is in the tab_ms_median counter.
BENCHMARK(BM_MainWindowTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PageViews(benchmark::State &state)
{
    const QString url = g_server->url("/page");
    std::vector<double> perTab, rounds;
    QStackedWidget stack;
    stack.resize(1270, 728);
    stack.show();
    // The home view is not timed. It stays in the stack through all rounds, so there is a page to
    // return to when a round's views are removed.
    auto *home = new PTevCefView(url, &stack);
    stack.addWidget(home);
    stack.setCurrentWidget(home);
    tevtest::loopUntil([&] { return !home->browserIsLoading() && home->browserCanGoBack() == false; }, 3000);
    settle();
    std::fprintf(stderr, "start: %.0f MB\n", rssMb());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<PTevCefView *> views;
            for (int i = 0; i < kTabs; ++i) {
                QElapsedTimer timer;
                timer.start();
                auto *view = new PTevCefView(url, &stack);
                // Connected before the view enters the stack and becomes current, so a load end
                // emitted from then on is counted.
                QSignalSpy loads(view, SIGNAL(loadEnd(int)));
                stack.addWidget(view);
                stack.setCurrentWidget(view);
                if (!tevtest::loopUntil([&] { return !loads.isEmpty(); }, 30000)) {
                    state.SkipWithError("a page did not load");
                    return;
                }
                perTab.push_back(timer.nsecsElapsed() / 1e6);
                views.push_back(view);
            }
            // Going home first keeps the stack from making one of the remaining views current each
            // time the current one is removed.
            stack.setCurrentWidget(home);
            for (PTevCefView *view : views) {
                // removeWidget only takes the view out of the layout and leaves it alive as a
                // child of the stack. deleteLater is what frees it, and that deletion is carried
                // out inside settle.
                stack.removeWidget(view);
                view->deleteLater();
            }
            settle();
            rounds.push_back(rssMb());
            std::fprintf(stderr, "round %d: %.0f MB\n", round + 1, rounds.back());
        }
    }
    report(state, perTab, rounds);
}
BENCHMARK(BM_PageViews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Called from QML under the context name "probe". All views share one engine and so this one
// counter; it counts successful loads only, status 2 being WebEngineView's LoadSucceededStatus.
// Started, stopped and failed loads leave it unchanged, so a failed page ends in the caller's
// timeout.
class LoadProbe : public QObject
{
    Q_OBJECT
public:
    int loaded = 0;
    Q_INVOKABLE void done(int status)
    {
        if (status == 2)
            ++loaded;
    }
};

void BM_BareQuickViews(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString qml = dir.filePath("view.qml");
    {
        // The file is closed at the end of this block, which writes its buffered text out before a
        // view reads it.
        QFile f(qml);
        f.open(QIODevice::WriteOnly);
        f.write("import QtQuick 2.15\nimport QtWebEngine 1.10\n"
                "WebEngineView { onLoadingChanged: probe.done(loadRequest.status) }\n");
    }
    // Engine and probe are declared ahead of the views, so they are destroyed after them; the
    // views use both as long as they live.
    QQmlEngine engine;
    LoadProbe probe;
    engine.rootContext()->setContextProperty("probe", &probe);
    const QUrl url(g_server->url("/page"));
    std::vector<double> perTab, rounds;
    // The home page the main window keeps open, for a like start.
    auto home = std::make_unique<QQuickView>(&engine, nullptr);
    home->setResizeMode(QQuickView::SizeRootObjectToView);
    home->setSource(QUrl::fromLocalFile(qml));
    home->resize(1270, 728);
    home->show();
    // The root object exists only after setSource has loaded the local file, so the address is set
    // last.
    home->rootObject()->setProperty("url", url);
    tevtest::loopUntil([&] { return probe.loaded == 1; }, 30000);
    settle();
    std::fprintf(stderr, "start: %.0f MB\n", rssMb());
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::unique_ptr<QQuickView>> views;
            for (int i = 0; i < kTabs; ++i) {
                QElapsedTimer timer;
                timer.start();
                // The counter runs on over all rounds, so each tab waits for one more than it
                // found: the home page makes it 1, the first tab waits for 2, the second for 3.
                const int before = probe.loaded;
                auto view = std::make_unique<QQuickView>(&engine, nullptr);
                view->setResizeMode(QQuickView::SizeRootObjectToView);
                view->setSource(QUrl::fromLocalFile(qml));
                view->resize(1270, 728);
                view->show();
                view->rootObject()->setProperty("url", url);
                if (!tevtest::loopUntil([&] { return probe.loaded > before; }, 30000)) {
                    state.SkipWithError("a page did not load");
                    return;
                }
                perTab.push_back(timer.nsecsElapsed() / 1e6);
                views.push_back(std::move(view));
            }
            // Destroys the views at once, unlike the deferred deletion in BM_PageViews; settle
            // then gives the engine time to follow.
            views.clear();
            settle();
            rounds.push_back(rssMb());
            std::fprintf(stderr, "round %d: %.0f MB\n", round + 1, rounds.back());
        }
    }
    report(state, perTab, rounds);
}
BENCHMARK(BM_BareQuickViews)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
    // Set before the engine is prepared and any window exists, so that settings looked up later go
    // to this path in the test directory and not to an installed file.
    qputenv("TEV_SETTINGS_FILE", QByteArray(userData.path().toUtf8() + "/no-install.ini"));
    // Has to come before the QApplication, since Qt WebEngine's initialisation belongs ahead of
    // the application object.
    if (!CefPrepareEngine())
        return 1;
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("TEV"));
    app.setOrganizationName(QStringLiteral("mendra"));
    CCefManager::getInstance()->SetMainArgs(argc, argv);
    tevtest::TestHttpServer server;
    if (!server.start())
        return 1;
    server.setReply("/page", tevtest::TestHttpReply::html(
                                 "<html><head><title>Stock</title></head><body><table>"
                                 "<tr><td>7</td><td>3</td></tr></table></body></html>"));
    // The address is known only once the server listens, and it must be in the environment before
    // BM_MainWindowTabs creates its window.
    qputenv("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8());
    server.setReply("/Varlo/VarloWebSimple/Varlo.html",
                    tevtest::TestHttpReply::html("<html><head><title>Home</title></head></html>"));
    g_server = &server;
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    // The engine is shut down while the application object still exists; the two calls after it
    // carry out deletions that the shutdown may have left queued.
    CefShutdown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

#include "TabsBench.moc"
