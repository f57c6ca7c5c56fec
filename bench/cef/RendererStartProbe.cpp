// Start of one renderer program as the browser side sees it: from starting the process to its
// extensions being registered, then the renderer's proportional set size (PSS) once it serves
// one browser. Prints "ready_ms=<ms> pss_kb=<kB>" and exits; 1 when the renderer does not come.
//
// Usage: cef_renderer_start_probe <renderer program>
// Whole-process runs side by side: run it for program A and for program B in turns, e.g. under
// /usr/bin/time -v, and compare the medians.

#include "browser/RendererHost.h"

#include "EventWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

long pssKb(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <renderer program>\n", argv[0]);
        return 2;
    }
    auto host = new tevcef::RendererHost(QString::fromLocal8Bit(argv[1]));
    bool ready = false;
    QElapsedTimer clock;
    qint64 readyNs = 0;
    host->whenReady([&] {
        readyNs = clock.nsecsElapsed();
        ready = host->state() == tevcef::RendererHost::State::Ready;
    });
    clock.start();
    host->start();
    if (!tevtest::loopUntil([&] { return readyNs != 0; }, 10000) || !ready) {
        std::fprintf(stderr, "probe: the renderer %s did not register its extensions\n", argv[1]);
        return 1;
    }
    // One browser, and a call answered, so that the renderer has set it up.
    host->browserCreated(1, false);
    tevcef::wire::Call call;
    call.browserId = 1;
    call.contextId = QStringLiteral("probe");
    call.name = QStringLiteral("probe");
    call.args = "[]";
    bool answered = false;
    host->call(call, [&](const QByteArray &) { answered = true; });
    tevtest::loopUntil([&] { return answered; }, 5000);
    tevtest::loopFor(200);
    std::printf("ready_ms=%.2f pss_kb=%ld\n", readyNs / 1e6, pssKb(host->processId()));
    std::fflush(stdout);
    host->stopAndRelease();
    tevtest::loopFor(50);
    return 0;
}
