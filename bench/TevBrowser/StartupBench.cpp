// Whole-process start-up: TevBrowser with its home host on a local page, from the process start
// to the end of the home tab's first load (its "onCefLoadEnd 200" trace), against the bare
// QQuickView + WebEngineView program (BareWebView) on the same page, in turns (ours, bare, ours,
// ...). After the load end, the proportional set size (PSS) of each whole process tree (the
// program, the engine's processes, the renderer) is read. Reported: medians of the rounds and the
// median of the per-round time ratios.
// --other=<path> adds another TevBrowser build (a before/after pair) to every round, between ours
// and the bare program; --rounds=N sets the number of rounds (default 5).
//
// Run under a display (xvfb-run -a), as root with QTWEBENGINE_DISABLE_SANDBOX=1, and with
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu where there is no GPU.
#include "ProcessTree.h"
#include "ProgramEnv.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

tevtest::TestHttpServer *g_server = nullptr;
QString g_other;
int g_rounds = 5;

const char kHomePath[] = "/Varlo/VarloWebSimple/Varlo.html";

struct Run
{
    double ms = -1;
    double pssMb = 0;
};

// Starts the program, waits for the marker on the given channel, reads the tree's PSS, stops it.
Run runOnce(const QString &program, const QStringList &args, const QProcessEnvironment &env,
            QProcess::ProcessChannel channel, const QByteArray &marker)
{
    Run run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setReadChannel(channel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(10000))
        return run;
    QByteArray seen;
    while (timer.elapsed() < 30000) {
        if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
            break;
        seen += channel == QProcess::StandardError ? process.readAllStandardError()
                                                   : process.readAllStandardOutput();
        if (seen.contains(marker)) {
            run.ms = timer.nsecsElapsed() / 1e6;
            break;
        }
    }
    if (run.ms >= 0) {
        QThread::msleep(300); // the load's last work settles
        run.pssMb = benchtree::treeKb(process.processId(), "Pss:") / 1024.0;
    }
    benchtree::stopProgram(process);
    return run;
}

using benchtree::median;

void BM_StartupToHomeLoadEnd(benchmark::State &state)
{
    std::vector<double> ours, bare, ratio, oursPss, barePss, other, otherRatio;
    for (auto _ : state) {
        for (int round = 0; round < g_rounds; ++round) {
            QTemporaryDir home;
            const QProcessEnvironment env
                = benchtree::isolatedEnvironment(home.path(), g_server->baseUrl());
            const Run a = runOnce(TEV_BROWSER_PATH, {}, env, QProcess::StandardError,
                                  "onCefLoadEnd 200");
            Run o;
            if (!g_other.isEmpty()) {
                QTemporaryDir otherHome;
                o = runOnce(g_other, {},
                            benchtree::isolatedEnvironment(otherHome.path(), g_server->baseUrl()),
                            QProcess::StandardError, "onCefLoadEnd 200");
            }
            const Run b = runOnce(BARE_WEB_VIEW_PATH, { g_server->url(kHomePath) }, env,
                                  QProcess::StandardOutput, "LOADED");
            if (a.ms < 0 || b.ms < 0 || (!g_other.isEmpty() && o.ms < 0)) {
                state.SkipWithError("a program did not reach its first load end");
                return;
            }
            ours.push_back(a.ms);
            bare.push_back(b.ms);
            ratio.push_back(a.ms / b.ms);
            oursPss.push_back(a.pssMb);
            barePss.push_back(b.pssMb);
            if (!g_other.isEmpty()) {
                other.push_back(o.ms);
                otherRatio.push_back(o.ms / b.ms);
            }
            std::fprintf(stderr, "round %d: ours %.0f ms %.0f MB, other %.0f ms, bare %.0f ms %.0f MB\n",
                         round, a.ms, a.pssMb, o.ms, b.ms, b.pssMb);
        }
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(ratio);
    state.counters["ours_pss_MB"] = median(oursPss);
    state.counters["bare_pss_MB"] = median(barePss);
    if (!g_other.isEmpty()) {
        state.counters["other_ms"] = median(other);
        state.counters["other_ratio"] = median(otherRatio);
    }
}
BENCHMARK(BM_StartupToHomeLoadEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tevtest::TestHttpServer server;
    if (!server.start())
        return 1;
    server.setReply(kHomePath, tevtest::TestHttpReply::html(
                                   "<html><head><title>Warehouse</title></head><body><table>"
                                   "<tr><td>7</td><td>3</td></tr></table></body></html>"));
    g_server = &server;
    ::benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--other=")))
            g_other = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--rounds=")))
            g_rounds = qMax(1, arg.mid(9).toInt());
    }
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
