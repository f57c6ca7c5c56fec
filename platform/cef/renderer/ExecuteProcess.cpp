// The renderer process: connects to the channel named on its command line, lets the application
// register its extensions once it has its start information (from its environment, or later
// from the channel) and serves the browser process until the channel ends. It never outlives the
// browser process: it ends with its channel, also while a native function runs an event loop of
// its own, and the kernel ends it when the thread that started it ends.

#include "wire/ChannelSocket.h"
#include "wire/ProcessSwitches.h"
#include "renderer/RendererRuntime.h"

#include "include/cef_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/prctl.h>
#include <unistd.h>

namespace tevcef {

namespace {

// How long a loop that outlasts the channel may run before the process ends from inside it.
constexpr int ForeignLoopGraceMs = 300;
// How long the renderer looks for the next frame after a native call, before it sleeps.
constexpr int CallLingerUs = 300;

int runRenderer(const QString &channelName, CefRefPtr<CefApp> app)
{
    auto socket = new QLocalSocket;
    socket->connectToServer(channelName);
    if (!socket->waitForConnected(ConnectTimeoutMs)) {
        std::fprintf(stderr, "renderer: cannot reach the browser process: %s\n",
                     qPrintable(socket->errorString()));
        delete socket;
        return 1;
    }
    if (ChannelSocket::peerUid(socket) != qint64(getuid())) {
        std::fprintf(stderr, "renderer: the channel belongs to another user\n");
        delete socket;
        return 1;
    }
    // The death signal covers a parent that ends from now on; one that ended before it was asked
    // for has left this process to another parent. Only the channel's owner may be the parent.
    if (qint64(getppid()) != ChannelSocket::peerPid(socket)) {
        std::fprintf(stderr, "renderer: the browser process that started it has ended\n");
        delete socket;
        return 1;
    }

    QEventLoop loop;
    std::unique_ptr<RendererRuntime> runtime;
    ChannelSocket channel(socket, [&runtime, &channel](wire::Frame frame) {
        // A page that made a native call mostly makes the next one soon after the answer: it is
        // looked for a little longer than a wake-up from the event loop would take.
        if (frame.type == wire::FrameType::Call)
            channel.lingerAfter(CallLingerUs);
        if (runtime)
            runtime->post(std::move(frame));
    });
    QObject::connect(&channel, &ChannelSocket::closed, [&runtime, &channel] {
        // No further frame runs, and every event loop of this thread ends, also one a native
        // function runs (a dialog's), as does any it starts after: the running call returns.
        if (runtime)
            runtime->stop();
        QCoreApplication::exit(0);
        // Another toolkit's loop (a native dialog's) handles Qt's events but does not end with
        // them: the process ends from there.
        QTimer::singleShot(ForeignLoopGraceMs, &channel, [] { std::_Exit(0); });
    });
    runtime = std::make_unique<RendererRuntime>(
        app, [&channel](const QByteArray &frame) { channel.send(frame); });
    if (qEnvironmentVariableIsSet(StartInfoVariable)) {
        // Not handed on to the programs this one starts.
        const QByteArray given = qgetenv(StartInfoVariable);
        qunsetenv(StartInfoVariable);
        CefRefPtr<ListValueImpl> info = ProcessSwitches::startInfoOf(given);
        if (!info)
            std::fprintf(stderr, "renderer: damaged start information\n");
        runtime->start(info.get());
    }
    if (channel.isOpen())
        loop.exec();
    runtime->stop();
    return 0;
}

} // namespace

} // namespace tevcef

int CefExecuteProcess(const CefMainArgs &args, CefRefPtr<CefApp> application,
                      void *windows_sandbox_info)
{
    const tevcef::ProcessSwitches switches = tevcef::ProcessSwitches::parse(args.argc, args.argv);
    if (switches.type.isEmpty())
        return -1;
    if (switches.type != QLatin1String(tevcef::RendererProcessType)) {
        std::fprintf(stderr, "child process: unknown process type %s\n", qPrintable(switches.type));
        return 1;
    }
    if (switches.channel.isEmpty()) {
        std::fprintf(stderr, "renderer: no channel given\n");
        return 1;
    }
    // Ended by the kernel when the browser process's thread that started it ends, however the
    // browser process ends (it starts renderers from its main thread).
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        std::perror("renderer: cannot ask to end with the browser process");
        return 1;
    }

    // Lower only: no switch raises the bound of this process's reader and writers.
    if (switches.frameLimit > 0 && switches.frameLimit < tevcef::wire::Limits::frameLimit)
        tevcef::wire::Limits::frameLimit = switches.frameLimit;

    std::unique_ptr<QCoreApplication> ownApp;
    int argc = args.argc;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, args.argv);
    return tevcef::runRenderer(switches.channel, application);
}
