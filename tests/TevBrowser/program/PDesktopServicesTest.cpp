// Desktop stand-ins of the running program: the session-bus notification (on a private bus of
// dbus-run-session), the single-instance socket, the quit signals and the one terminate path.
#include "PBrowserProgram.h"
#include "PQuitSignals.h"
#include "PSessionBus.h"
#include "PShowVarloWindow.h"
#include "PSingleInstance.h"

#include "EventWait.h"
#include "ScopedEnv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using tevtest::ScopedEnv;

namespace {

// Receives ShowWindow on the bus it is connected to.
class ShowWindowListener : public QObject
{
    Q_OBJECT
public:
    // Each signal is kept as "name|id", so one comparison checks both arguments, their order and
    // that there was just one delivery.
    QStringList received;
public slots:
    // D-Bus looks this slot up by its text signature at run time, so its parameters must stay in
    // step with the SLOT() string in the connect call below.
    void onShowWindow(const QString &name, const QString &id) { received << name + "|" + id; }
};

} // namespace

// Both names come from the trimmed id. Dots turn into slashes in the path, a character that D-Bus
// does not allow in names turns into an underscore, and an element that starts with a digit gets
// an underscore in front: "com.9lives.tev" gives "/com/_9lives/tev". D-Bus wants at least two
// elements in an interface name, so "single" has a path but an empty interface.
TEST(PSessionBus, PathAndInterfaceFollowTheApplicationId)
{
    const struct
    {
        const char *id, *path, *interface;
    } cases[] = {
        { "com.example.tev", "/com/example/tev", "com.example.tev" },
        { " com.example.Tev-App ", "/com/example/Tev_App", "com.example.Tev_App" },
        { "com.9lives.tev", "/com/_9lives/tev", "com._9lives.tev" },
        { "single", "/single", "" },
        { "", "", "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PSessionBus::objectPathFor(c.id), QString::fromLatin1(c.path));
        EXPECT_EQ(PSessionBus::interfaceFor(c.id), QString::fromLatin1(c.interface));
    }
}

TEST(PSessionBus, WithoutBusOrIdNothingIsSentAndNothingWaits)
{
    QTemporaryDir runtime;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "");
    // The variable has to be absent, not just empty, for the later check that nothing has set it.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address, D-Bus clients look for a socket named "bus" in the runtime folder; a
    // fresh folder has none, so that way leads nowhere either.
    ScopedEnv rt("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QElapsedTimer clock;
    clock.start();
    // Each cause reaches the caller once, to be logged once.
    QString failure;
    EXPECT_FALSE(PSessionBus::sendShowWindow(QStringLiteral("com.example.tev"), &failure));
    EXPECT_EQ(failure, QStringLiteral("no session bus"));
    // Cleared so that an empty string after the next call proves that this call wrote nothing. The
    // cause is remembered between calls, so the order of these calls matters.
    failure.clear();
    EXPECT_FALSE(PSessionBus::sendShowWindow(QStringLiteral("com.example.tev"), &failure));
    EXPECT_TRUE(failure.isEmpty());
    EXPECT_FALSE(PSessionBus::sendShowWindow(QString(), &failure));
    EXPECT_EQ(failure, QStringLiteral("no companion application id is set"));
    {
        ScopedEnv id("TEV_COMPANION_APPID", "com.example.tev");
        // The id reaches this call through TEV_COMPANION_APPID only, and the checks after it cover
        // the time spent and that no bus appeared.
        showVarloWindow();
    }
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_FALSE(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) << "no bus was started";
    EXPECT_FALSE(QFileInfo::exists(runtime.path() + "/bus"));
}

// A bus socket that accepts and never answers (a hung daemon) is no bus: the caller goes on.
TEST(PSessionBus, ASilentBusIsNotWaitedFor)
{
    QTemporaryDir dir;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(dir.path() + "/bus"));
    // The address names the socket of the QLocalServer above. A client can connect to it, but
    // nothing here writes a reply, so the D-Bus handshake gets no answer.
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                      "unix:path=" + QFile::encodeName(dir.path()) + "/bus,guid=0");
    // The second round shows that a failed attempt leaves nothing behind that makes the next one
    // hang; each has its own 1500 ms limit.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(PSessionBus::sendShowWindow(QStringLiteral("com.example.tev")));
        EXPECT_LT(clock.elapsed(), 1500);
    }
}

// Runs inside dbus-run-session (see the next test): listens on the private bus and sends.
TEST(PSessionBus, InnerListenerReceivesTheSignal)
{
    // In an ordinary run this would send a signal on the user's own session bus, so it needs the
    // variable that the next test sets for its child process.
    if (qgetenv("TEV_TEST_INNER_BUS") != "1")
        GTEST_SKIP() << "runs inside dbus-run-session only";
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_FALSE(address.isEmpty());
    QDBusConnection listen = QDBusConnection::connectToBus(address, "listener");
    ASSERT_TRUE(listen.isConnected());
    ShowWindowListener listener;
    // The empty service name accepts any sender, while path, interface and signal name must match.
    // The subscription comes before the send because D-Bus does not keep signals for later
    // listeners.
    ASSERT_TRUE(listen.connect(QString(), "/com/example/tev", "com.example.tev", "ShowWindow",
                               &listener, SLOT(onShowWindow(QString, QString))));
    ScopedEnv id("TEV_COMPANION_APPID", "com.example.tev");
    showVarloWindow();
    ASSERT_TRUE(tevtest::waitUntil([&] { return !listener.received.isEmpty(); }, 5000));
    EXPECT_EQ(listener.received, QStringList({ "Show Window|com.example.tev" }));
}

TEST(PSessionBus, SignalReachesAListenerOnAPrivateSessionBus)
{
    // Stops a child process from starting a further child, should the filter ever let this test
    // run there.
    if (qgetenv("TEV_TEST_INNER_BUS") == "1")
        GTEST_SKIP();
    const QString runSession = QStandardPaths::findExecutable("dbus-run-session");
    ASSERT_FALSE(runSession.isEmpty()) << "Debian package dbus-daemon";
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEV_TEST_INNER_BUS", "1");
    // The child must not inherit the outer bus; dbus-run-session gives the program it starts the
    // address of the new private one.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(runSession, { "--", QCoreApplication::applicationFilePath(),
                              "--gtest_filter=PSessionBus.InnerListenerReceivesTheSignal" });
    ASSERT_TRUE(inner.waitForFinished(30000));
    const QByteArray out = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << out.toStdString();
    // A skipped test also ends with exit code 0. Only the count of passed tests shows that the
    // inner test really ran.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(PSingleInstance, OnlyTheUserReachesTheSocketAndAStaleOneIsReplaced)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ScopedEnv rt("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // The path follows XDG_RUNTIME_DIR, which keeps this test away from the socket of a program
    // the user may have running.
    EXPECT_TRUE(PSingleInstance::socketPath().startsWith(runtime.path()));

    {
        PSingleInstance first;
        EXPECT_FALSE(first.askRunningInstance(500)) << "nobody runs yet";
        ASSERT_TRUE(first.listen());
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(PSingleInstance::socketPath()).constData(), &st), 0);
        // The mask keeps the group and other bits: mode 0600 gives 0, while 0755 would give 055
        // and fail.
        EXPECT_EQ(st.st_mode & 0077, 0u) << "group and others have no access";

        int shows = 0;
        QObject::connect(&first, &PSingleInstance::showRequested, [&] { ++shows; });
        PSingleInstance second;
        EXPECT_TRUE(second.askRunningInstance(2000));
        // Both instances live in this thread, so the event loop has to run before the first one
        // can emit its signal.
        EXPECT_TRUE(tevtest::waitUntil([&] { return shows == 1; }, 3000));

        // Other text on the socket asks for nothing.
        QLocalSocket other;
        other.connectToServer(PSingleInstance::socketPath());
        ASSERT_TRUE(other.waitForConnected(1000));
        // Two lines in one write: "hello" is passed over and "show" counts, which takes shows from
        // 1 to 2 and not to 3.
        other.write("hello\nshow\n");
        other.flush();
        EXPECT_TRUE(tevtest::waitUntil([&] { return shows == 2; }, 3000));
        // Gives a wrongly counted line time to arrive before the count is read again.
        tevtest::spinFor(100);
        EXPECT_EQ(shows, 2);
    }
    // The server is gone: a new start finds nobody and takes over.
    PSingleInstance later;
    EXPECT_FALSE(later.askRunningInstance(500));
    EXPECT_TRUE(later.listen());
}

TEST(PBrowserProgram, EveryQuitRequestTakesOneTerminatePathOnce)
{
    PBrowserProgram program;
    QWidget window;
    program.attach(&window, nullptr);
    EXPECT_FALSE(program.isTerminating());
    program.terminate(QStringLiteral("first"));
    EXPECT_TRUE(program.isTerminating());
    program.terminate(QStringLiteral("second")); // does nothing more
    ::raise(SIGTERM);                             // caught: no Qt code in the handler
    // An uncaught SIGTERM would have ended the test process, so getting here already shows that
    // attach or the constructor took the signal over. The loop then runs so that the request can
    // reach terminate, where it changes nothing more.
    tevtest::spinFor(100);
    EXPECT_TRUE(program.isTerminating());

    // Reopen shows a hidden window and leaves a visible one as it is.
    window.hide();
    program.reopen();
    EXPECT_TRUE(window.isVisible());
    program.reopen();
    EXPECT_TRUE(window.isVisible());
    program.loopEnded();
}

TEST(PQuitSignals, SignalsArriveThroughTheEventLoop)
{
    PQuitSignals quitSignals;
    // Without active handlers the signals raised below would kill the test process, so a failure
    // must stop the test here.
    ASSERT_TRUE(quitSignals.isActive());
    QList<int> received;
    QObject::connect(&quitSignals, &PQuitSignals::quitRequested, [&](int n) { received << n; });
    ::raise(SIGINT);
    ::raise(SIGTERM);
    // raise() returns only after the handler has run, so an empty list at this point shows that
    // the handler itself emitted nothing.
    EXPECT_TRUE(received.isEmpty()) << "nothing runs inside the handler";
    EXPECT_TRUE(tevtest::waitUntil([&] { return received.size() == 2; }, 3000));
    // The signals come out in the order they were raised, and neither swallows the other.
    EXPECT_EQ(received, QList<int>({ SIGINT, SIGTERM }));
}

#include "PDesktopServicesTest.moc"
