// Tabs opened and closed by the pages themselves, in whole processes: the home page opens 20 tabs
// with window.open, each tab closes itself with window.close(), five rounds. After every round's
// tabs have loaded and again after they have closed (the process count back at its start value),
// the proportional set size (PSS) of the whole process tree is read, for
//   ours:         TevBrowser (each pop-up a tab of its own page view and native window);
//   other:        another TevBrowser build given with --other=<path> (a before/after pair);
//   bare_tabs:    the bare program with one QQuickView, the opened pages stacked in it as tabs;
//   bare_windows: the bare program with a native child window (QQuickView) per opened page.
// The programs run one after the other in turns (--turns=N, default 1; --programs=ours,bare_tabs
// picks some; --detail lists each process of the tree at every reading; --hold=S keeps each
// program running S seconds after its last round, for a look from outside).
// Counters, in MB and medians over the turns: <program>_open_rN, <program>_closed_rN and the
// tree's anonymous memory after closing, <program>_closed_anon_rN (PSS shares the libraries'
// pages with every other process of the machine that maps them, so it moves with what else
// runs; anonymous memory does not). For ours (and other), against bare_tabs: the highest ratio
// after a close and with the tabs open; and the spread of rounds 2 to 5 after closing
// ((max - min) / min), of PSS and of anonymous memory.
//
// Run under a display (xvfb-run -a), as root with QTWEBENGINE_DISABLE_SANDBOX=1, and with
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu where there is no GPU.
#include "ProcessTree.h"
#include "ProgramEnv.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kTabs = 20;
constexpr int kRounds = 5;
const char kHomePath[] = "/Varlo/VarloWebSimple/Varlo.html";

// The home page waits for "/go?r=N" to say 1, then opens round N's tabs.
const char kHomePage[] = R"HTML(<html><head><title>Warehouse</title></head><body>home<script>
var round = 0;
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/go?r=' + (round + 1) + '&t=' + Date.now());
  x.onload = function () {
    if (x.responseText === '1') {
      ++round;
      for (var i = 0; i < %TABS%; ++i) window.open('/tab?r=' + round + '&i=' + i, '_blank');
    }
    setTimeout(poll, 200);
  };
  x.onerror = function () { setTimeout(poll, 200); };
  x.send();
}
poll();
</script></body></html>)HTML";

// A tab reports its load, then waits for "/close?r=N" to say 1 and closes itself.
const char kTabPage[] = R"HTML(<html><head><title>Stock</title></head><body><table>
<tr><td>7</td><td>3</td></tr></table><script>
var query = location.search.substring(1);
function poll() {
  var x = new XMLHttpRequest();
  x.open('GET', '/close?' + query + '&t=' + Date.now());
  x.onload = function () {
    if (x.responseText === '1') window.close(); else setTimeout(poll, 250);
  };
  x.onerror = function () { setTimeout(poll, 250); };
  x.send();
}
window.addEventListener('load', function () {
  var x = new XMLHttpRequest();
  x.open('GET', '/loaded?' + query + '&t=' + Date.now());
  x.send();
  poll();
});
</script></body></html>)HTML";

// What the pages are told, and what they reported.
class Rounds
{
public:
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_go = m_close = 0;
        m_loaded.clear();
        m_homeSeen = false;
    }
    void go(int round) { set([&] { m_go = round; }); }
    void close(int round) { set([&] { m_close = round; }); }
    bool homeSeen() { return get([&] { return m_homeSeen ? 1 : 0; }) != 0; }
    int loaded(int round) { return get([&] { return m_loaded[round]; }); }

    tevtest::TestHttpReply answer(const tevtest::TestHttpRequest &request)
    {
        const int round = QUrlQuery(QString::fromLatin1(request.query))
                              .queryItemValue(QStringLiteral("r"))
                              .toInt();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.path == "/go") {
            m_homeSeen = true;
            return tevtest::TestHttpReply::text(200, round <= m_go ? "1" : "0");
        }
        if (request.path == "/close")
            return tevtest::TestHttpReply::text(200, round <= m_close ? "1" : "0");
        if (request.path == "/loaded") {
            ++m_loaded[round];
            return tevtest::TestHttpReply::text(200, "");
        }
        return tevtest::TestHttpReply::text(404, "");
    }

private:
    void set(const std::function<void()> &f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f();
    }
    int get(const std::function<int()> &f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return f();
    }

    std::mutex m_mutex;
    int m_go = 0;
    int m_close = 0;
    std::map<int, int> m_loaded;
    bool m_homeSeen = false;
};

tevtest::TestHttpServer *g_server = nullptr;
Rounds g_rounds;
QString g_other;
int g_turns = 1;
QStringList g_programs{ "ours", "bare_tabs", "bare_windows" };
bool g_detail = false;
int g_holdS = 0;

// Each process of the tree: its name, PSS and anonymous memory, and its thread count.
void printProcesses(qint64 root)
{
    for (qint64 pid : benchtree::descendants(root)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        comm.open(QIODevice::ReadOnly);
        std::fprintf(stderr, "    %6lld %-16s PSS %4.0f MB, anonymous %4.0f MB, %3d threads\n",
                     pid, comm.readAll().trimmed().constData(),
                     benchtree::processKb(pid, "Pss:") / 1024.0,
                     benchtree::processKb(pid, "Anonymous:") / 1024.0,
                     QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
}

struct Figures
{
    double startMb = 0;
    std::vector<double> openMb, closedMb, openAnonMb, closedAnonMb, mainClosedMb, mainAnonClosedMb;
    std::vector<int> openProcesses, closedProcesses;
    int startProcesses = 0;
};

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

double treeMb(qint64 pid)
{
    return benchtree::treeKb(pid, "Pss:") / 1024.0;
}

// The tree's anonymous memory: unlike PSS, it does not depend on how many other processes of
// the machine map the same libraries.
double treeAnonMb(qint64 pid)
{
    return benchtree::treeKb(pid, "Anonymous:") / 1024.0;
}

int processCount(qint64 pid)
{
    return benchtree::descendants(pid).size();
}

// One run of a program through the five rounds; false when the pages did not get through.
bool runRounds(const QString &program, const QStringList &args, Figures &out, QString &error)
{
    QTemporaryDir home;
    QProcess process;
    process.setProcessEnvironment(benchtree::isolatedEnvironment(home.path(), g_server->baseUrl()));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    g_rounds.reset();
    process.start(program, args);
    bool ok = process.waitForStarted(10000);
    if (!ok)
        error = QStringLiteral("did not start");
    const qint64 pid = process.processId();
    if (ok && !(ok = waitFor([] { return g_rounds.homeSeen(); }, 30000)))
        error = QStringLiteral("the home page did not start its rounds");
    if (ok) {
        QThread::msleep(2000);
        out.startMb = treeMb(pid);
        out.startProcesses = processCount(pid);
    }
    for (int round = 1; ok && round <= kRounds; ++round) {
        g_rounds.go(round);
        if (!(ok = waitFor([&] { return g_rounds.loaded(round) >= kTabs; }, 90000))) {
            error = QStringLiteral("round %1: %2 tabs loaded").arg(round).arg(g_rounds.loaded(round));
            break;
        }
        QThread::msleep(1500);
        if (g_detail)
            printProcesses(pid);
        out.openMb.push_back(treeMb(pid));
        out.openAnonMb.push_back(treeAnonMb(pid));
        out.openProcesses.push_back(processCount(pid));
        g_rounds.close(round);
        // The closed tabs' processes end; their memory settles a little later.
        waitFor([&] { return processCount(pid) <= out.startProcesses; }, 30000);
        QThread::msleep(2000);
        out.closedMb.push_back(treeMb(pid));
        out.closedAnonMb.push_back(treeAnonMb(pid));
        out.closedProcesses.push_back(processCount(pid));
        out.mainClosedMb.push_back(benchtree::processKb(pid, "Pss:") / 1024.0);
        out.mainAnonClosedMb.push_back(benchtree::processKb(pid, "Anonymous:") / 1024.0);
        std::fprintf(stderr, "  round %d: open %.0f MB (anonymous %.0f, %d processes), closed %.0f MB "
                             "(anonymous %.0f, %d processes), main process %.0f MB (anonymous %.0f)\n",
                     round, out.openMb.back(), out.openAnonMb.back(), out.openProcesses.back(),
                     out.closedMb.back(), out.closedAnonMb.back(), out.closedProcesses.back(),
                     out.mainClosedMb.back(), out.mainAnonClosedMb.back());
        if (g_detail)
            printProcesses(pid);
    }
    if (ok && g_holdS > 0) {
        std::fprintf(stderr, "  holding process %lld for %d s\n", pid, g_holdS);
        QThread::sleep(g_holdS);
    }
    benchtree::stopProgram(process);
    return ok;
}

using benchtree::median;

// (max - min) / min of rounds 2 to 5.
double spread(const std::vector<double> &rounds)
{
    const auto [low, high] = std::minmax_element(rounds.begin() + 1, rounds.end());
    return (*high - *low) / *low;
}

void BM_TabRounds(benchmark::State &state)
{
    const QString homeUrl = g_server->url(kHomePath);
    // program -> round -> the turns' figures
    std::map<QString, std::vector<std::vector<double>>> open, closed, closedAnon;
    for (auto _ : state) {
        for (int turn = 0; turn < g_turns; ++turn) {
            for (const QString &name : g_programs) {
                QString program = BARE_WEB_VIEW_PATH;
                QStringList args{ homeUrl, name.mid(5) };
                if (name == QLatin1String("ours") || name == QLatin1String("other")) {
                    program = name == QLatin1String("ours") ? QStringLiteral(TEV_BROWSER_PATH)
                                                            : g_other;
                    args.clear();
                }
                std::fprintf(stderr, "turn %d, %s:\n", turn + 1, qPrintable(name));
                Figures figures;
                QString error;
                if (!runRounds(program, args, figures, error)) {
                    state.SkipWithError(qPrintable(name + QStringLiteral(": ") + error));
                    return;
                }
                std::fprintf(stderr, "  start %.0f MB (%d processes)\n", figures.startMb,
                             figures.startProcesses);
                open[name].resize(kRounds);
                closed[name].resize(kRounds);
                closedAnon[name].resize(kRounds);
                for (int r = 0; r < kRounds; ++r) {
                    open[name][r].push_back(figures.openMb[r]);
                    closed[name][r].push_back(figures.closedMb[r]);
                    closedAnon[name][r].push_back(figures.closedAnonMb[r]);
                }
            }
        }
    }
    for (const QString &name : g_programs) {
        std::vector<double> o, c, a;
        for (int r = 0; r < kRounds; ++r) {
            o.push_back(median(open[name][r]));
            c.push_back(median(closed[name][r]));
            a.push_back(median(closedAnon[name][r]));
            const std::string round = std::to_string(r + 1);
            state.counters[name.toStdString() + "_open_r" + round] = o.back();
            state.counters[name.toStdString() + "_closed_r" + round] = c.back();
            state.counters[name.toStdString() + "_closed_anon_r" + round] = a.back();
        }
        if (name.startsWith(QLatin1String("bare")) || !g_programs.contains("bare_tabs"))
            continue;
        double closedRatio = 0, openRatio = 0;
        for (int r = 0; r < kRounds; ++r) {
            closedRatio = std::max(closedRatio, c[r] / median(closed["bare_tabs"][r]));
            openRatio = std::max(openRatio, o[r] / median(open["bare_tabs"][r]));
        }
        state.counters[name.toStdString() + "_closed_ratio_max"] = closedRatio;
        state.counters[name.toStdString() + "_open_ratio_max"] = openRatio;
        state.counters[name.toStdString() + "_closed_spread_r2_5"] = spread(c);
        state.counters[name.toStdString() + "_closed_anon_spread_r2_5"] = spread(a);
    }
}
BENCHMARK(BM_TabRounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--other=")))
            g_other = arg.mid(8);
        else if (arg.startsWith(QLatin1String("--turns=")))
            g_turns = std::max(1, arg.mid(8).toInt());
        else if (arg.startsWith(QLatin1String("--hold=")))
            g_holdS = arg.mid(7).toInt();
        else if (arg == QLatin1String("--detail"))
            g_detail = true;
        else if (arg.startsWith(QLatin1String("--programs=")))
            g_programs = arg.mid(11).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    if (!g_other.isEmpty() && !g_programs.contains(QLatin1String("other")))
        g_programs.insert(1, QStringLiteral("other"));
    tevtest::TestHttpServer server;
    if (!server.start())
        return 1;
    server.setReply(kHomePath, tevtest::TestHttpReply::html(QByteArray(kHomePage).replace(
                                   "%TABS%", QByteArray::number(kTabs))));
    server.setReply("/tab", tevtest::TestHttpReply::html(kTabPage));
    server.setHandler([](const tevtest::TestHttpRequest &r) { return g_rounds.answer(r); });
    g_server = &server;
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
