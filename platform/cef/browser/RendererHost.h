#pragma once

// The browser process's handle on one renderer process: starts the renderer program with a
// private channel, sends it browsers, calls and messages, and reports its extensions, its
// messages and its end. Lives on the UI thread and is used only there.

#include "wire/BridgeWire.h"

#include "include/cef_process_message.h"

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

namespace tevcef {

class ChannelSocket;
class SpawnedProcess;

class RendererHost : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Starting, Ready, Ended };
    // How the process ended, when it ended on its own.
    enum class Ending { FailedToStart, Exited, Killed, Crashed };

    using Reply = std::function<void(const QByteArray &result)>;

    explicit RendererHost(const QString &program, QObject *parent = nullptr);
    ~RendererHost() override;

    // How long the browser side waits for a new renderer's extensions (default 8000 ms).
    static void setReadyTimeoutMs(int ms);
    static int readyTimeoutMs();

    // Starts the process; false when the channel cannot be opened or this is not the
    // application's thread (reported as FailedToStart).
    bool start();
    // Ends the channel; the process ends with it and is killed when it lingers. The object
    // deletes itself once the process is gone.
    void stopAndRelease();
    // Ends every renderer process still running, released ones too (the engine's shutdown,
    // after which no event loop may run to end lingering ones): their channels close, they get
    // a bounded time to end and are killed then. Returns how many had to be killed.
    static int endAll();

    State state() const { return m_state; }
    const QString &program() const { return m_program; }
    qint64 processId() const;
    // The channel's socket path while it waits for the renderer.
    QString channelName() const { return m_server ? m_server->fullServerName() : QString(); }
    // The extensions the renderer registered, once it is ready.
    const QVector<wire::Extension> &extensions() const { return m_extensions; }

    // Runs fn once the renderer is ready, has not answered within the timeout, or has ended; at
    // once when one of these already happened.
    void whenReady(std::function<void()> fn);
    // While starting: takes the renderer's connection and frames that have already arrived,
    // without waiting, so that a greeting the event loop has not read yet counts now.
    void takeArrived();

    void browserCreated(int browserId, bool popup);
    void browserDestroyed(int browserId);
    void contextsReleased(int browserId);
    // Forwards a native call; reply gets the encoded result, undefined when the renderer ends
    // first, wire::overLimitResult when the call's frame is over the limit. Calls run one at a
    // time in the renderer, in the order sent. waitUs: how long to wait here for the result,
    // when the renderer has no other call to answer first; a result that comes later, or after
    // other frames, arrives through the event loop.
    void call(wire::Call call, Reply reply, int waitUs = 0);
    void sendMessage(int browserId, CefRefPtr<CefProcessMessage> message);

    std::function<void(int browserId, CefRefPtr<CefProcessMessage> message)> onMessage;
    // The renderer's extensions arrived.
    std::function<void()> onReady;
    // The process ended without being asked to (not called after stopAndRelease).
    std::function<void(Ending ending, int code)> onEnded;
    // Fills the renderer's start information, once it may start (see holdRendererStart);
    // default: the running application's OnRenderProcessThreadCreated.
    std::function<void(CefRefPtr<CefListValue> extraInfo)> fillStartInfo;

private:
    void acceptConnection();
    void onFrame(wire::Frame frame);
    void channelClosed();
    void processFinished(int exitCode, bool crashed);
    void startFailed(const QString &reason);
    void end(Ending ending, int code);
    void send(const QByteArray &frame);
    CefRefPtr<ListValueImpl> startInfo();
    void runWaiters();
    void failPendingCalls();

    const QString m_program;
    State m_state = State::Idle;
    bool m_released = false;
    SpawnedProcess *m_process = nullptr;
    QLocalServer *m_server = nullptr;
    ChannelSocket *m_channel = nullptr;
    QTimer m_readyTimer;
    bool m_waitedEnough = false;
    QVector<wire::Extension> m_extensions;
    std::vector<std::function<void()>> m_waiters;
    std::map<quint64, Reply> m_pendingCalls;
    quint64 m_nextCallId = 1;
    QByteArray m_beforeConnect; // frames sent before the renderer connected
};

} // namespace tevcef
