// The renderer process: connects to the channel named on its command line, lets the application
// register its extensions once it has its start information (from its environment, or later
// from the channel) and serves the browser process until the channel ends.

#include "wire/ChannelSocket.h"
#include "wire/ProcessSwitches.h"
#include "renderer/RendererRuntime.h"

#include "include/cef_app.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace tevcef {

namespace {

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

    QEventLoop loop;
    std::unique_ptr<RendererRuntime> runtime;
    ChannelSocket channel(socket, [&runtime](wire::Frame frame) {
        if (runtime)
            runtime->post(std::move(frame));
    });
    QObject::connect(&channel, &ChannelSocket::closed, &loop, &QEventLoop::quit);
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

    std::unique_ptr<QCoreApplication> ownApp;
    int argc = args.argc;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QCoreApplication>(argc, args.argv);
    return tevcef::runRenderer(switches.channel, application);
}
