// The companion channel against a real local server in the test's own thread; the module runs
// in its worker thread, started with the creator's handshake.
#include "PBaseThread.h"
#include "PIpcPipeModule.h"

#include "EventWait.h"

#include <QsLog.h>
#include <QsLogDest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWaitCondition>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

using tevtest::spinFor;
using tevtest::waitUntil;

namespace {

// Guards g_lines: the module logs from its worker thread while the test's thread counts lines.
QMutex g_linesMutex;
QStringList g_lines;

void collectLine(const QString &message, QsLogging::Level)
{
    QMutexLocker locker(&g_linesMutex);
    g_lines << message;
}

QStringList linesContaining(const QString &text)
{
    QMutexLocker locker(&g_linesMutex);
    return g_lines.filter(text);
}

int countOf(const QString &text)
{
    return linesContaining(text).size();
}

// Stands in for the window whose requestSendMsgToTev(QString) feeds the channel.
class FakeSender : public QObject
{
    Q_OBJECT
signals:
    void requestSendMsgToTev(QString msg);
};

// Receives the module's signals in the test's thread (queued). The first status may come before
// the recorder is connected: the connection log lines tell about that one.
class Recorder : public QObject
{
    Q_OBJECT
public:
    // Filled by queued slots in the test's thread, so they need no lock, but they grow only while
    // that thread processes events; a test must wait before it reads them.
    QStringList texts;
    QList<bool> statuses;
public slots:
    void onText(QString text) { texts << text; }
    void onStatus(bool ok) { statuses << ok; }
};

// Wraps a payload in the start byte 0x02 and the end byte 0x03; frame("b") is the three bytes 02
// 62 03.
QByteArray frame(const QByteArray &payload)
{
    return '\x02' + payload + '\x03';
}

// Each test gets its own socket path, a log collector and default limits. A test that needs other
// limits or no sender sets them before startChannel, so the worker sees them from its start.
class PIpcPipeModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        serverPath = dir.path() + "/Varlo";
        // An absolute path inside the temporary folder keeps the test away from a real server with
        // the plain name.
        PIpcPipeModule::ServerName = serverPath;
        PIpcPipeModule::ReconnectTimeInterval = 10000;
        PIpcPipeModule::ReceiveBufferLimit = PPipeFrameReader::DefaultLimit;
        PIpcPipeModule::SendBufferLimit = 16 * 1024 * 1024;
        PIpcPipeModule::setMainWindowSender(&sender);
        {
            QMutexLocker locker(&g_linesMutex);
            g_lines.clear();
        }
        savedLevel = QsLogging::Logger::instance().loggingLevel();
        QsLogging::Logger::instance().setLoggingLevel(QsLogging::Trace);
        destination = QsLogging::DestinationFactory::MakeFunctorDestination(&collectLine);
        QsLogging::Logger::instance().addDestination(destination);
    }

    void TearDown() override
    {
        if (HasFailure() || qEnvironmentVariableIsSet("TEV_TEST_SHOW_LOG")) {
            QMutexLocker locker(&g_linesMutex);
            for (const QString &line : g_lines)
                std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        // The worker stops first, while the server, the sender and the log destination still exist
        // for it to use.
        if (thread) {
            thread->stop();
            thread.reset();
        }
        server.close();
        PIpcPipeModule::setMainWindowSender(nullptr);
        QsLogging::Logger::instance().removeDestination(destination);
        QsLogging::Logger::instance().setLoggingLevel(savedLevel);
        PIpcPipeModule::ServerName = QStringLiteral("Varlo");
        PIpcPipeModule::ReconnectTimeInterval = 10000;
    }

    // The creator's side of the start-up handshake.
    PIpcPipeModule *startChannel()
    {
        // Held until the wait releases it, so a worker that locks the same mutex before waking the
        // condition cannot signal before this thread is waiting. Starting without the lock could
        // lose the wake-up and hang here for good.
        QMutexLocker locker(&startMutex);
        thread = std::make_unique<PBaseThread>(&startCondition, &startMutex, nullptr);
        thread->start(QThread::InheritPriority);
        startCondition.wait(&startMutex);
        // Set by the worker before it wakes this thread, so it may be read only after the wait.
        PIpcPipeModule *module = thread->module;
        recorder = std::make_unique<Recorder>();
        QObject::connect(module, SIGNAL(tevReaded(QString)), recorder.get(),
                         SLOT(onText(QString)), Qt::QueuedConnection);
        QObject::connect(module, SIGNAL(tevConnectedStatus(bool)), recorder.get(),
                         SLOT(onStatus(bool)), Qt::QueuedConnection);
        return module;
    }

    bool listen()
    {
        QLocalServer::removeServer(serverPath);
        return server.listen(serverPath);
    }

    // Waits for the channel's connection and returns the server's end of it.
    QLocalSocket *acceptClient()
    {
        if (!waitUntil([&] { return server.hasPendingConnections(); }, 5000))
            return nullptr;
        return server.nextPendingConnection();
    }

    QStringList receivedTexts() const { return recorder->texts; }
    int receivedCount() const { return recorder->texts.size(); }
    int statusCount(bool value) const { return recorder->statuses.count(value); }
    bool waitConnections(int n)
    {
        // Counts log lines since SetUp, so n is the total of connections so far, not of new ones.
        return waitUntil([&] { return countOf("connected Varlo process") == n; }, 5000);
    }

    // Writes bytes from the server and waits until the module has read them.
    void sendFromServer(QLocalSocket *client, const QByteArray &bytes)
    {
        // Taken before writing, as the worker may log its read at any time after the flush.
        const int reads = countOf("receive pipeline message:");
        client->write(bytes);
        client->flush();
        // A failure returns from this helper only; the calling test goes on, marked as failed.
        ASSERT_TRUE(waitUntil([&] { return countOf("receive pipeline message:") > reads; }, 5000));
    }

    QTemporaryDir dir;
    QString serverPath;
    QLocalServer server;
    FakeSender sender;
    // Declared before thread, which is given pointers to both, so they are destroyed after it.
    QMutex startMutex;
    QWaitCondition startCondition;
    std::unique_ptr<PBaseThread> thread;
    std::unique_ptr<Recorder> recorder;
    QsLogging::DestinationPtr destination;
    QsLogging::Level savedLevel = QsLogging::Info;
};

} // namespace

TEST_F(PIpcPipeModuleTest, HandshakeHandsOverAModuleLivingInTheWorkerThread)
{
    ASSERT_TRUE(listen());
    PIpcPipeModule *module = startChannel();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->thread(), thread.get());
    // A QObject lives in its parent's thread, so a module living in the worker cannot have a
    // parent in the test's thread.
    EXPECT_EQ(module->parent(), nullptr);
    EXPECT_EQ(countOf("PIpcPipeModule,constructor"), 1);
    EXPECT_EQ(countOf("PIpcPipeModule start completed"), 1);
    ASSERT_NE(acceptClient(), nullptr);
    EXPECT_TRUE(waitConnections(1));
}

TEST_F(PIpcPipeModuleTest, ConnectsToAServerThatAppearsLate)
{
    PIpcPipeModule::ReconnectTimeInterval = 150;
    startChannel();
    ASSERT_TRUE(waitUntil([&] { return statusCount(false) >= 2; }));
    EXPECT_GE(countOf("connect Varlo process pipeline failed!"), 2);
    EXPECT_GE(countOf("connect Varlo process..."), 2);
    EXPECT_EQ(statusCount(true), 0);

    ASSERT_TRUE(listen());
    ASSERT_NE(acceptClient(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return statusCount(true) == 1; }));
    const int attempts = countOf("connect Varlo process...");
    // Spans two retry intervals of 150, so a timer still running after the connection would add an
    // attempt.
    spinFor(400);
    EXPECT_EQ(countOf("connect Varlo process..."), attempts) << "no attempts while connected";
}

TEST_F(PIpcPipeModuleTest, FramesTravelBothWays)
{
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitConnections(1));

    const QString message
        = QStringLiteral("{\"data\":{\"module\":\"print\",\"params\":\"标签\",\"toDo\":\"go\"},\"type\":2}");
    emit sender.requestSendMsgToTev(message);
    QByteArray bytes;
    ASSERT_TRUE(waitUntil([&] {
        bytes += client->readAll();
        return bytes.endsWith('\x03');
    }));
    EXPECT_EQ(bytes, frame(message.toUtf8()));
    EXPECT_EQ(linesContaining("send pipeline message:...").value(0).contains(
                  QStringLiteral("toDo\\\":\\\"go\\\"},\\\"type\\\":2...")),
              true)
        << linesContaining("send pipeline message:").value(0).toStdString();

    // Two frames in one write must come out as two texts, in order, with nothing left over.
    sendFromServer(client, frame("{\"toDo\":\"answer\",\"v\":\"回复\"}") + frame("b"));
    ASSERT_TRUE(waitUntil([&] { return receivedCount() == 2; }));
    EXPECT_EQ(receivedTexts(), QStringList({ QStringLiteral("{\"toDo\":\"answer\",\"v\":\"回复\"}"), "b" }));
    EXPECT_EQ(countOf("message buffered"), 0);
    EXPECT_EQ(countOf("invalid message"), 0);
}

// The Part's cases through the socket, with their log lines.
TEST_F(PIpcPipeModuleTest, ReadsAreReassembledWithTheirLogLines)
{
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);

    // No start byte at all: the read is discarded whole with one log line.
    sendFromServer(client, "xyz");
    EXPECT_EQ(countOf("invalid message,has been cleared"), 1);
    // The literal is split because "\x02ab" would be read as one long hex escape instead of the
    // byte 02 followed by "ab".
    sendFromServer(client, "garbage\x02" "ab");
    EXPECT_EQ(countOf("message buffered"), 1);
    // Completes "abc" across two reads. The count of 2 below means that this read and the one
    // before add one invalid line between them.
    sendFromServer(client, "c\x03" "stray");
    EXPECT_EQ(countOf("invalid message,has been cleared"), 2);
    // The empty frame gives an empty text, but the NUL ends the processing of this read: the frame
    // after it is dropped with no invalid line.
    sendFromServer(client, frame("") + QByteArray(1, '\0') + frame("after NUL"));
    ASSERT_TRUE(waitUntil([&] { return receivedCount() == 2; }));
    spinFor(50);
    EXPECT_EQ(receivedTexts(), QStringList({ "abc", "" }));
    EXPECT_EQ(countOf("invalid message,has been cleared"), 2) << "nothing left after the NUL";
}

TEST_F(PIpcPipeModuleTest, MultiByteMessageSplitAtEveryByte)
{
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);

    const QString text = QStringLiteral("打印机✓😀");
    const QByteArray bytes = frame(text.toUtf8());
    // The text is 16 bytes in UTF-8, 18 with the markers, so the cuts run from 1 (start byte
    // alone) to 17 (end byte alone) and pass inside each character. Decoding each piece on its own
    // would spoil a split character. One text arrives per round, hence the count equal to cut.
    for (int cut = 1; cut < bytes.size(); ++cut) {
        sendFromServer(client, bytes.left(cut));
        sendFromServer(client, bytes.mid(cut));
        ASSERT_TRUE(waitUntil([&] { return receivedCount() == cut; })) << "cut at " << cut;
        EXPECT_EQ(receivedTexts().last(), text) << "cut at " << cut;
    }
}

TEST_F(PIpcPipeModuleTest, OverLongFrameIsDroppedAndLaterFramesArrive)
{
    PIpcPipeModule::ReceiveBufferLimit = 4096;
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);

    // 3001 bytes fit under 4096; the next 3000 make 6001, so the frame is dropped then, before its
    // end is seen.
    sendFromServer(client, "\x02" + QByteArray(3000, 'a'));
    sendFromServer(client, QByteArray(3000, 'b'));
    EXPECT_EQ(countOf("pipeline message longer than 4096 bytes dropped: 1"), 1);
    // The rest of the dropped frame, up to its end byte, must be skipped without a second log
    // line, and "small" right behind it must still arrive.
    sendFromServer(client, QByteArray(3000, 'c'));
    sendFromServer(client, QByteArray(10, 'd') + "\x03" + frame("small"));
    ASSERT_TRUE(waitUntil([&] { return receivedCount() == 1; }));
    spinFor(50);
    EXPECT_EQ(receivedTexts(), QStringList({ "small" }));
    EXPECT_EQ(countOf("longer than"), 1);
}

TEST_F(PIpcPipeModuleTest, PeerGoingAwayAndComingBack)
{
    PIpcPipeModule::ReconnectTimeInterval = 200;
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitConnections(1));
    // Left unfinished on purpose, to check below that the buffer does not outlive the connection.
    sendFromServer(client, "\x02" "half");
    EXPECT_EQ(countOf("message buffered"), 1);

    client->disconnectFromServer();
    delete client;
    server.close();
    ASSERT_TRUE(waitUntil([&] { return statusCount(false) >= 1; }));
    EXPECT_GE(countOf("pipeline disconnected"), 1);
    spinFor(500);
    EXPECT_GE(countOf("connect Varlo process pipeline failed!"), 1) << "retried while absent";

    ASSERT_TRUE(listen());
    client = acceptClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitConnections(2));
    // At least 1 rather than 2, as the first connection may have come before the recorder was
    // connected.
    EXPECT_TRUE(waitUntil([&] { return statusCount(true) >= 1; }));
    // The old connection's unfinished frame does not run into the new connection's first one.
    sendFromServer(client, frame("fresh"));
    ASSERT_TRUE(waitUntil([&] { return receivedCount() == 1; }));
    EXPECT_EQ(receivedTexts(), QStringList({ "fresh" }));

    emit sender.requestSendMsgToTev("again");
    QByteArray bytes;
    EXPECT_TRUE(waitUntil([&] {
        bytes += client->readAll();
        return bytes == frame("again");
    }));
}

TEST_F(PIpcPipeModuleTest, WriteWhileDisconnectedMakesOneAttemptAndIsLost)
{
    // No server listens and the interval is 10000, so the next timed retry stays far off and the
    // attempts can be counted exactly.
    startChannel();
    // The attempt's line follows its failure's: the socket reports within connectToServer.
    ASSERT_TRUE(waitUntil([&] { return countOf("connect Varlo process...") == 1; }));
    EXPECT_EQ(countOf("pipeline failed!"), 1);
    const int attempts = 1;

    emit sender.requestSendMsgToTev("{\"toDo\":\"lost\"}");
    ASSERT_TRUE(waitUntil([&] { return countOf("message lost") == 1; }));
    EXPECT_EQ(countOf("pipeline disconnect, reconnect"), 1);
    // One attempt at the start and one caused by the write make 2, each with its own failure line.
    EXPECT_EQ(countOf("connect Varlo process..."), attempts + 1);
    EXPECT_EQ(countOf("pipeline failed!"), 2);
    EXPECT_TRUE(waitUntil([&] { return statusCount(false) >= 1; }));
    EXPECT_EQ(countOf("send pipeline message:...toDo\\\":\\\"lost\\\"}\\u0003..."), 1)
        << linesContaining("send pipeline").value(0).toStdString();

    // The server comes up before the next timed attempt: the next write connects at once.
    ASSERT_TRUE(listen());
    emit sender.requestSendMsgToTev("delivered");
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    QByteArray bytes;
    // Exact equality also shows that the lost message is not sent late, ahead of this one.
    EXPECT_TRUE(waitUntil([&] {
        bytes += client->readAll();
        return bytes == frame("delivered");
    }));
    EXPECT_EQ(countOf("message lost"), 1);
}

// A peer that stops reading: messages past the bound are dropped whole.
TEST_F(PIpcPipeModuleTest, SendSideIsBoundedForAPeerThatDoesNotRead)
{
    PIpcPipeModule::SendBufferLimit = 256 * 1024;
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    // The peer takes one frame into its buffer and then reads no more, however often this
    // thread's event loop runs while the messages go out.
    const int frameSize = 32 * 1024;
    client->setReadBufferSize(frameSize);
    ASSERT_TRUE(waitConnections(1));

    const int messages = 200;
    for (int i = 0; i < messages; ++i)
        emit sender.requestSendMsgToTev(QString(frameSize - 2, QChar('a' + i % 26)));
    ASSERT_TRUE(waitUntil([&] { return countOf("send pipeline message") == messages; }));
    EXPECT_GE(countOf("message dropped"), 1);
    EXPECT_LE(client->bytesAvailable(), frameSize);

    // Now the peer reads all that was sent, until nothing more comes for half a second.
    client->setReadBufferSize(0);
    QByteArray bytes;
    QElapsedTimer quiet;
    quiet.start();
    waitUntil([&] {
        const QByteArray more = client->readAll();
        if (!more.isEmpty())
            quiet.restart();
        bytes += more;
        return quiet.elapsed() > 500;
    }, 15000);
    EXPECT_LT(bytes.size(), messages * 32 * 1024);
    EXPECT_EQ(bytes.size() % (32 * 1024), 0) << "only whole frames";
    for (int at = 0; at < bytes.size(); at += 32 * 1024) {
        ASSERT_EQ(bytes.at(at), '\x02');
        ASSERT_EQ(bytes.at(at + 32 * 1024 - 1), '\x03');
    }
}

TEST_F(PIpcPipeModuleTest, StopsInOrder)
{
    ASSERT_TRUE(listen());
    QPointer<PIpcPipeModule> module = startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(waitConnections(1));

    thread->stop();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(countOf("onRequestQuit"), 1);
    EXPECT_EQ(countOf("PIpcPipeModule,destruct"), 1);
    EXPECT_TRUE(waitUntil([&] { return client->state() == QLocalSocket::UnconnectedState; }));

    // A thread object destroyed while its loop runs stops the loop first.
    startChannel();
    ASSERT_TRUE(thread->isRunning());
    thread.reset();
    EXPECT_EQ(countOf("PIpcPipeModule,destruct"), 2);
    // The second startChannel replaced the first thread object, which logged one line; the reset
    // logs the other.
    EXPECT_EQ(countOf("PBaseThread destroy"), 2);
}

TEST_F(PIpcPipeModuleTest, NoSenderMeansNoOutgoingConnection)
{
    PIpcPipeModule::setMainWindowSender(nullptr);
    ASSERT_TRUE(listen());
    startChannel();
    QLocalSocket *client = acceptClient();
    ASSERT_NE(client, nullptr);
    emit sender.requestSendMsgToTev("nobody carries this");
    spinFor(200);
    EXPECT_TRUE(client->readAll().isEmpty());
    EXPECT_EQ(countOf("send pipeline message"), 0);
}

namespace {

// A server of another user: a child process that becomes uid/gid 65534 (nobody) before it
// binds the socket, and reports every byte it receives through a pipe.
class ForeignServer
{
public:
    // Returns once the child listens, has failed or takes too long; the caller must check
    // listening(), as a failure just leaves it false.
    explicit ForeignServer(const QString &path)
    {
        if (::pipe(m_report) != 0)
            return;
        // Encoded before the fork, so the child needs only plain system and C library calls.
        const QByteArray name = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_report[0]);
            // The user id goes last: after setuid the process has no right left to change its
            // groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            ::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
                || ::listen(fd, 8) != 0)
                ::_exit(3);
            // Sent after listen succeeds, so the parent knows that a connection can be made from
            // now on.
            if (::write(m_report[1], "L", 1) != 1)
                ::_exit(4);
            // The child never leaves this loop for the test code; it ends by _exit or by the
            // parent's SIGKILL.
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client < 0)
                    continue;
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(client, buffer, sizeof buffer)) > 0) {
                    if (::write(m_report[1], buffer, static_cast<size_t>(n)) != n)
                        ::_exit(5);
                }
                ::close(client);
            }
        }
        ::close(m_report[1]);
        ::fcntl(m_report[0], F_SETFL, O_NONBLOCK);
        // The parent's write end is closed by now, so a child that exits early ends the pipe: poll
        // wakes at once and read returns 0 instead of waiting out the 5000 ms.
        pollfd p = { m_report[0], POLLIN, 0 };
        char c = 0;
        m_listening = ::poll(&p, 1, 5000) == 1 && ::read(m_report[0], &c, 1) == 1 && c == 'L';
    }
    ~ForeignServer()
    {
        // A kill with -1 would signal every process in reach, so a failed fork must not get there.
        // Waiting afterwards leaves no zombie.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_report[0]);
    }
    bool listening() const { return m_listening; }
    QByteArray receivedBytes()
    {
        QByteArray bytes;
        char buffer[4096];
        ssize_t n;
        // The pipe is non-blocking, so an empty pipe gives -1 and ends the loop. Bytes returned
        // once are gone from the pipe.
        while ((n = ::read(m_report[0], buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<int>(n));
        return bytes;
    }

private:
    int m_report[2] = { -1, -1 };
    pid_t m_pid = -1;
    bool m_listening = false;
};

} // namespace

TEST_F(PIpcPipeModuleTest, ServerOfAnotherUserIsRefusedAndRetried)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a server as another user";
    // QTemporaryDir makes the folder for its owner alone; the other user must be able to create
    // the socket in it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    PIpcPipeModule::ReconnectTimeInterval = 150;
    ForeignServer foreign(serverPath);
    ASSERT_TRUE(foreign.listening());

    startChannel();
    ASSERT_TRUE(waitUntil([&] { return countOf("pipeline server refused") >= 2; }));
    EXPECT_TRUE(linesContaining("pipeline server refused").value(0).contains("uid 65534 not as uid 0"))
        << linesContaining("pipeline server refused").value(0).toStdString();
    EXPECT_EQ(statusCount(true), 0);
    EXPECT_TRUE(waitUntil([&] { return statusCount(false) >= 1; }));

    emit sender.requestSendMsgToTev("{\"data\":{\"params\":\"session=secret\"},\"toDo\":\"cookie\"}");
    ASSERT_TRUE(waitUntil([&] { return countOf("message lost") == 1; }));
    // Two more intervals of 150, in which a retry could send something if the refusal came too
    // late.
    spinFor(300);
    EXPECT_TRUE(foreign.receivedBytes().isEmpty()) << "nothing was written to the foreign server";
}

// Run in a child copy of this program: starts a channel connected to a server and leaves it
// running, as the program does; the application object's end must stop it in order.
TEST(PIpcPipeModuleExit, DISABLED_ChannelLeftRunning)
{
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Error);
    QsLogging::Logger::instance().addDestination(
        QsLogging::DestinationFactory::MakeDebugOutputDestination());
    // The channel outlives this function, so the server, mutex and condition are static rather
    // than locals that vanish at its end.
    static QLocalServer server;
    const QString path = qEnvironmentVariable("TEV_PIPE_EXIT_SERVER");
    QLocalServer::removeServer(path);
    ASSERT_TRUE(server.listen(path));
    PIpcPipeModule::ServerName = path;
    static QMutex mutex;
    static QWaitCondition condition;
    QMutexLocker locker(&mutex);
    auto *thread = new PBaseThread(&condition, &mutex, nullptr); // never destroyed
    thread->start(QThread::InheritPriority);
    condition.wait(&mutex);
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 5000));
    std::fprintf(stderr, "channel running\n");
}

TEST(PIpcPipeModuleExit, ChannelStopsInOrderWhenTheApplicationGoes)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEV_PIPE_EXIT_SERVER", dir.path() + "/Varlo");
    child.setProcessEnvironment(env);
    // Runs this same executable with a filter for one test; the extra flag is needed because names
    // with DISABLED_ are skipped otherwise.
    child.start(QCoreApplication::applicationFilePath(),
                { "--gtest_also_run_disabled_tests",
                  "--gtest_filter=PIpcPipeModuleExit.DISABLED_ChannelLeftRunning" });
    ASSERT_TRUE(child.waitForFinished(30000));
    const QString out = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    const int running = out.indexOf("channel running");
    const int quit = out.indexOf("onRequestQuit");
    const int destroyed = out.indexOf("PIpcPipeModule,destruct");
    EXPECT_GE(running, 0) << out.toStdString();
    // indexOf gives -1 for a missing line, so being greater than a position of 0 or more also
    // proves the line is there.
    EXPECT_GT(quit, running) << out.toStdString();
    EXPECT_GT(destroyed, quit) << out.toStdString();
    EXPECT_FALSE(out.contains("Destroyed while thread is still running")) << out.toStdString();
}

#include "PIpcPipeModuleTest.moc"
