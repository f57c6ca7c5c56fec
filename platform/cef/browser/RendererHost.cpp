/*
 * Runs one renderer process and the local socket channel to it. start() opens the socket, spawns
 * the program and lets in that process alone; its hello frame makes the host Ready, after which
 * frames flow both ways and results are matched to calls by id. The state moves from Idle through
 * Starting to Ready and finally Ended, and frames sent before the connection are queued. Calls
 * still open are answered with the undefined result when the channel or process ends, so no caller
 * is left waiting. An owner gives a host up with stopAndRelease, after which the host deletes
 * itself once its process is gone.
 */
#include "browser/RendererHost.h"

#include "browser/BridgeScript.h"
#include "browser/RendererStart.h"
#include "browser/SpawnedProcess.h"
#include "wire/ChannelSocket.h"
#include "wire/ProcessSwitches.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>

#include <unistd.h>

namespace tevcef {

namespace {

// Read when a host starts its timer, so a change applies to renderers started afterwards. Being
// atomic, it can be set from another thread.
std::atomic<int> s_readyTimeoutMs{ 8000 };

// How long a renderer may linger after its channel closed before it is killed.
constexpr int LingerMs = 3000;
// How long endAll waits for the renderers to end with their channels.
constexpr int EndAllWaitMs = 1000;

// Every host that was started (UI thread only).
std::vector<RendererHost *> &allHosts()
{
    // Holds plain pointers; the destructor takes a host out again, so endAll meets no deleted one.
    static std::vector<RendererHost *> hosts;
    return hosts;
}

} // namespace

RendererHost::RendererHost(const QString &program, QObject *parent)
    : QObject(parent), m_program(program)
{
    // A default that the owner can replace before start().
    fillStartInfo = fillRendererStartInfo;
    m_readyTimer.setSingleShot(true);
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        qWarning().noquote() << "Engine: the renderer did not register its extensions within"
                             << m_readyTimer.interval() << "ms; pages load without them";
        // The state stays Starting. Later waiters run at once, and a hello that comes late still
        // makes the host Ready and calls onReady.
        m_waitedEnough = true;
        runWaiters();
    });
}

RendererHost::~RendererHost()
{
    auto &hosts = allHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
    failPendingCalls();
    if (m_process) {
        // Disconnected before the kill, so that the finished signal raised while waiting cannot
        // enter processFinished on an object being destroyed.
        m_process->disconnect(this);
        if (m_process->isRunning()) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

void RendererHost::setReadyTimeoutMs(int ms)
{
    s_readyTimeoutMs = ms;
}

int RendererHost::readyTimeoutMs()
{
    return s_readyTimeoutMs;
}

qint64 RendererHost::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool RendererHost::start()
{
    // A repeated start is harmless, and hostFor relies on that for a spare. It gives true unless
    // the host has ended.
    if (m_state != State::Idle)
        return m_state != State::Ended;
    m_state = State::Starting;

    // The renderer asks the kernel to end it when the thread that started it ends: only the
    // application's thread lives as long as the program.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qCritical("Engine: a renderer can only be started on the application's thread");
        // end() runs the waiters and onEnded before start() returns, so an owner must have its
        // callbacks in place by now.
        end(Ending::FailedToStart, 0);
        return false;
    }
    allHosts().push_back(this);

    // A socket only this user can reach, under a name nobody can guess.
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &RendererHost::acceptConnection);
    const QString name = QStringLiteral("tev-renderer-") + bridge::newToken();
    if (!m_server->listen(name)) {
        qWarning().noquote() << "Engine: cannot open the renderer channel:"
                             << m_server->errorString();
        end(Ending::FailedToStart, 0);
        return false;
    }

    // The start information goes with the process when it is known now, else on the channel
    // once it is.
    QStringList environment;
    // While the start is held the information is not known yet. It is sent as a frame later, and
    // send() queues it if the process has not connected by then.
    if (rendererStartHeld()) {
        whenRendererStartReleased(this, [this] {
            send(wire::encodeMessage(wire::FrameType::StartInfo, 0, QString(), startInfo().get()));
        });
    } else {
        environment << ProcessSwitches::startInfoEntry(*startInfo());
    }

    // Its standard streams are this process's (input: /dev/null); nothing else is inherited. The
    // channel is reached by name.
    m_process = new SpawnedProcess(this);
    connect(m_process, &SpawnedProcess::finished, this, &RendererHost::processFinished);
    if (!m_process->start(m_program, ProcessSwitches::rendererArguments(m_server->fullServerName()),
                          environment)) {
        const QString reason = m_process->errorString();
        // Reported from the event loop, as a process that ends at once would be.
        QTimer::singleShot(0, this, [this, reason] { startFailed(reason); });
        return true;
    }
    // The time counts from the launch of the process, and no timer runs for a program that could
    // not be started.
    m_readyTimer.start(readyTimeoutMs());
    return true;
}

CefRefPtr<ListValueImpl> RendererHost::startInfo()
{
    CefRefPtr<ListValueImpl> info = new ListValueImpl;
    if (fillStartInfo)
        fillStartInfo(info.get());
    return info;
}

void RendererHost::acceptConnection()
{
    // Several connections can wait behind one signal, so the loop empties the queue.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Only the process this host started may take the channel.
        const bool ours = !m_channel && m_process
            && ChannelSocket::peerPid(socket) == m_process->processId()
            && ChannelSocket::peerUid(socket) == qint64(getuid());
        if (!ours) {
            qWarning("Engine: refused a connection to the renderer channel from another process");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_channel = new ChannelSocket(
            socket, [this](wire::Frame frame) { onFrame(std::move(frame)); }, this);
        // The queued frames go out before anything new, which keeps the order in which they were
        // sent.
        if (!m_beforeConnect.isEmpty())
            m_channel->send(m_beforeConnect);
        m_beforeConnect.clear();
        connect(m_channel, &ChannelSocket::closed, this, &RendererHost::channelClosed);
        // One connection is enough; the channel stays open while the server takes no more.
        m_server->close();
    }
}

void RendererHost::send(const QByteArray &frame)
{
    if (m_state == State::Ended || m_released)
        return;
    // The encoders give an empty frame for content over the limit. It is dropped with a log entry,
    // and the channel goes on.
    if (frame.isEmpty()) {
        qCritical("Engine: a frame over the channel's limit of %u bytes was not sent",
                  wire::Limits::frameLimit);
        return;
    }
    if (m_channel)
        m_channel->send(frame);
    else
        m_beforeConnect.append(frame);
}

void RendererHost::onFrame(wire::Frame frame)
{
    switch (frame.type) {
    case wire::FrameType::Hello:
        // A hello counts once. One that comes after Ready or Ended cannot change the extension
        // list.
        if (m_state != State::Starting)
            break;
        // The list and the state are set first because addScripts reads both. The waiters run
        // before onReady, so a first page has its scripts by then and onReady finds the lists
        // equal.
        m_extensions = frame.extensions;
        m_state = State::Ready;
        m_readyTimer.stop();
        runWaiters();
        if (onReady)
            onReady();
        break;
    case wire::FrameType::CallResult: {
        auto it = m_pendingCalls.find(frame.result.id);
        // The id is unknown when the call has already been answered by failPendingCalls.
        if (it == m_pendingCalls.end())
            break;
        // Taken out of the map before it is called: the reply may lead to new calls that change
        // the map, and it must not run twice.
        Reply reply = std::move(it->second);
        m_pendingCalls.erase(it);
        reply(frame.result.result);
        break;
    }
    case wire::FrameType::MessageToBrowser:
        if (onMessage) {
            CefRefPtr<ProcessMessageImpl> message
                = new ProcessMessageImpl(frame.message.name, frame.message.arguments);
            message->setReadOnly();
            onMessage(frame.message.browserId, message.get());
        }
        break;
    default:
        qWarning("Engine: unexpected frame from the renderer");
        break;
    }
}

void RendererHost::whenReady(std::function<void()> fn)
{
    // The function may run before whenReady returns, and it also runs after an end or a timeout,
    // so it has to check the state for itself.
    if (m_state == State::Ready || m_state == State::Ended || m_waitedEnough) {
        fn();
        return;
    }
    m_waiters.push_back(std::move(fn));
}

void RendererHost::takeArrived()
{
    if (m_state != State::Starting || m_released)
        return;
    // A wait of 0 does not block. A connection found here goes through acceptConnection, which
    // sets m_channel, and that is why the channel is tested again below.
    if (!m_channel && m_server && m_server->isListening())
        m_server->waitForNewConnection(0);
    if (m_channel)
        m_channel->readArrived();
}

void RendererHost::runWaiters()
{
    std::vector<std::function<void()>> waiters;
    // Swapped out first, so that each waiter runs once and one that registers another does not
    // disturb the loop.
    waiters.swap(m_waiters);
    for (auto &fn : waiters)
        fn();
}

void RendererHost::browserCreated(int browserId, bool popup)
{
    send(wire::encodeBrowserEvent(wire::FrameType::BrowserCreated, { browserId, popup }));
}

void RendererHost::browserDestroyed(int browserId)
{
    send(wire::encodeBrowserEvent(wire::FrameType::BrowserDestroyed, { browserId, false }));
}

void RendererHost::contextsReleased(int browserId)
{
    send(wire::encodeBrowserEvent(wire::FrameType::ContextsReleased, { browserId, false }));
}

void RendererHost::call(wire::Call call, Reply reply, int waitUs)
{
    if (m_state == State::Ended || m_released) {
        reply(QByteArray(wire::UndefinedResult));
        return;
    }
    call.id = m_nextCallId++;
    const QByteArray frame = wire::encodeCall(call);
    // Nothing is stored for a call too big for a frame: the page is answered right here, and the
    // renderer never hears of it.
    if (frame.isEmpty()) {
        reply(wire::overLimitResult("call", wire::Limits::frameLimit));
        return;
    }
    const quint64 id = call.id;
    // Stored before sending, so that a result or a closed channel finds the reply.
    m_pendingCalls.emplace(id, std::move(reply));
    send(frame);
    // Waiting is worthwhile only for the single open call of a connected, ready renderer. Example:
    // with waitUs 400 and another call open the size is 2, so this returns and the result arrives
    // through onFrame later.
    if (waitUs <= 0 || m_pendingCalls.size() != 1 || m_state != State::Ready || !m_channel)
        return;
    std::optional<wire::Frame> result = m_channel->takeNext(waitUs, [id](const wire::Frame &f) {
        return f.type == wire::FrameType::CallResult && f.result.id == id;
    });
    // A result in time takes the usual way through onFrame. Without one the call stays in the map,
    // so running out of time loses nothing.
    if (result)
        onFrame(std::move(*result));
}

void RendererHost::sendMessage(int browserId, CefRefPtr<CefProcessMessage> message)
{
    if (!message)
        return;
    auto args = dynamic_cast<ListValueImpl *>(message->GetArgumentList().get());
    send(wire::encodeMessage(wire::FrameType::MessageToRenderer, browserId,
                             message->GetName().toQString(), args));
}

void RendererHost::failPendingCalls()
{
    std::map<quint64, Reply> pending;
    pending.swap(m_pendingCalls);
    for (auto &item : pending)
        item.second(QByteArray(wire::UndefinedResult));
}

void RendererHost::channelClosed()
{
    // Calls cannot be answered any more; the process is expected to end now.
    failPendingCalls();
    // A running process gets 3000 ms to end by itself, and processFinished then reports how it
    // ended. The process is the timer's context, so the kill is dropped if it is deleted earlier.
    if (m_process && m_process->isRunning())
        QTimer::singleShot(LingerMs, m_process, &SpawnedProcess::kill);
    else if (!m_released)
        end(Ending::Exited, 0);
}

void RendererHost::processFinished(int exitCode, bool crashed)
{
    // A released host has been waiting for this moment to be deleted; its owner's callbacks are
    // already gone.
    if (m_released) {
        deleteLater();
        return;
    }
    if (crashed) {
        // The code of a crash exit is the signal that ended the process.
        const bool killed = exitCode == SIGKILL || exitCode == SIGTERM || exitCode == SIGINT;
        end(killed ? Ending::Killed : Ending::Crashed, exitCode);
    } else {
        end(Ending::Exited, exitCode);
    }
}

void RendererHost::startFailed(const QString &reason)
{
    qWarning().noquote() << "Engine: cannot start the renderer program" << m_program << ":"
                         << reason;
    if (m_released)
        deleteLater();
    else
        end(Ending::FailedToStart, 0);
}

void RendererHost::end(Ending ending, int code)
{
    // Several events can report the same end, such as a closed channel and a finished process; the
    // first one decides the reason.
    if (m_state == State::Ended)
        return;
    // Set before the replies and waiters run, so that calls they make are answered at once and
    // frames they send are dropped.
    m_state = State::Ended;
    m_readyTimer.stop();
    m_beforeConnect.clear();
    if (m_channel)
        m_channel->close();
    if (m_server)
        m_server->close();
    failPendingCalls();
    runWaiters();
    // Comes last because the owner may release this host from inside the callback.
    if (onEnded)
        onEnded(ending, code);
}

void RendererHost::stopAndRelease()
{
    // The flag and the empty callbacks come first, so the replies and waiters run below cannot
    // send anything more or bring a report to the former owner.
    m_released = true;
    onMessage = nullptr;
    onReady = nullptr;
    onEnded = nullptr;
    m_readyTimer.stop();
    failPendingCalls();
    runWaiters();
    if (m_channel)
        m_channel->close();
    if (m_server)
        m_server->close();
    // Deletion is deferred because this can be called from within the host's own end(). With a
    // process still running, processFinished does it later, after the kill at the latest.
    if (!m_process || !m_process->isRunning()) {
        deleteLater();
        return;
    }
    QTimer::singleShot(LingerMs, m_process, &SpawnedProcess::kill);
}

int RendererHost::endAll()
{
    // Guarded pointers, as a host may be deleted while others are being closed or waited for.
    std::vector<QPointer<RendererHost>> running;
    for (RendererHost *host : allHosts()) {
        if (host->m_process && host->m_process->isRunning())
            running.emplace_back(host);
    }
    // All channels close first, so that the renderers end side by side.
    for (const QPointer<RendererHost> &host : running) {
        if (host->m_channel)
            host->m_channel->close();
        if (host->m_server)
            host->m_server->close();
    }
    QElapsedTimer clock;
    clock.start();
    int killed = 0;
    for (const QPointer<RendererHost> &host : running) {
        // The 1000 ms are shared by all renderers: if the first takes 700, the next has 300 left,
        // and after that the wait is 0 and merely asks whether the process has ended.
        if (!host || !host->m_process
            || host->m_process->waitForFinished(std::max(0, EndAllWaitMs - int(clock.elapsed()))))
            continue;
        host->m_process->kill();
        host->m_process->waitForFinished(1000);
        ++killed;
    }
    if (killed > 0)
        qCritical().noquote() << "Engine:" << killed
                              << "renderer processes did not end with their channels within"
                              << EndAllWaitMs << "ms and were killed";
    return killed;
}

} // namespace tevcef
