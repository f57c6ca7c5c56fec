// The program with the test switch on: it starts with the alternative main window on the
// portal tab, connects to a companion server run by the test, carries page messages both ways,
// and quits through the quit question's Yes with its unregistration.
#include "EventWait.h"
#include "ProgramRun.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The test follows the program through its output: each awaited line marks the point where the
// next step may start. Both servers and the companion listen before the program is launched, and
// it learns where they are through its environment.
TEST(MainWindowProgram, StartsWithTheAlternativeWindowAndTalksToTheCompanion)
{
    // New folders for this run, so no settings, log or socket left by another run can be picked
    // up.
    QTemporaryDir home, runtime, temp;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && temp.isValid());
    // Leaves access to the owner alone, mode 0700, as is usual for a runtime directory.
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = home.path() + "/.local/share/mendra/TEV";
    ASSERT_TRUE(QDir().mkpath(data));
    {
        // QSettings writes its changes at the latest when it is destroyed. The block ends its life
        // here, so the file is complete before the program reads it.
        QSettings settings(data + "/TevConfig.ini", QSettings::IniFormat);
        settings.setValue("Main/LogLevel", "TRACE");
    }

    TestHttpServer warehouse;
    warehouse.setHandler([](const tevtest::TestHttpRequest &) { return TestHttpReply::text(200, "{}"); });
    ASSERT_TRUE(warehouse.start());
    TestHttpServer pages;
    pages.setReply("/page", TestHttpReply::html("<html><title>page</title><body>p</body></html>"));
    ASSERT_TRUE(pages.start());

    // The companion: the channel's server name "Varlo" in the program's temporary folder.
    QLocalServer companion;
    // A QLocalServer given a full path listens exactly there. The program's side finds the same
    // socket because TMPDIR, set below, points its temporary folder at this one.
    ASSERT_TRUE(companion.listen(temp.path() + "/Varlo"));
    QPointer<QLocalSocket> channel;
    // A frame may arrive in several pieces, so the bytes are collected and searched as a whole.
    QByteArray received;
    QObject::connect(&companion, &QLocalServer::newConnection, [&] {
        channel = companion.nextPendingConnection();
        QObject::connect(channel, &QLocalSocket::readyRead, [&] { received += channel->readAll(); });
    });

    ProgramRun run(home.path(), runtime.path(), "alternative",
                   { { "TEV_TEST_NEW_BROWSER", "1" },
                     { "TEV_TEST_PAGE", pages.url("/page") },
                     { "TEV_HOSTS_PORTAL", "portal.example.test" },
                     { "TEV_SERVERS_VARLOHOSTDAILY", warehouse.hostPort() },
                     { "VARLO_ENV", "daily" },
                     { "TMPDIR", temp.path() } });
    ASSERT_TRUE(run.waitForLine("scenario: alternative window shown")) << run.output().toStdString();
    EXPECT_TRUE(run.waitForLine("scenario: home tab portal.example.test"))
        << run.output().toStdString();
    // The connection comes from another process at a time of its own, hence the wait of up to 20
    // seconds. Without a channel the rest of the test has nothing to talk through, so a failure
    // stops it here.
    ASSERT_TRUE(tevtest::waitUntil([&] { return !channel.isNull(); }, 20000))
        << run.output().toStdString();

    // A page message for the companion arrives as a type-2 frame.
    const QByteArray frame
        = "\x02{\"data\":{\"module\":\"print\",\"params\":\"{\\\"n\\\":1}\",\"toDo\":\"go\"},\"type\":2}\x03";
    ASSERT_TRUE(tevtest::waitUntil([&] { return received.contains(frame); }, 30000))
        << received.constData() << run.output().toStdString();
    // The "config" request is answered from the settings file, to the page's renderer.
    EXPECT_TRUE(run.waitForLine("scenario: renderer message CallbackFunc delivered "
                                "{\"data\":{\"LogLevel\":\"TRACE\",\"keyName\":\"LogLevel\"}"))
        << run.output().toStdString();

    // The companion's reply reaches the page; the scenario then answers the quit question Yes.
    channel->write("\x02" "companion-reply" "\x03");
    ASSERT_TRUE(run.waitForLine("scenario: renderer message CallbackFunc delivered companion-reply"))
        << run.output().toStdString();
    EXPECT_EQ(run.waitForExit(30000), 0) << run.output().toStdString();
    const QByteArray out = run.output();
    EXPECT_TRUE(out.contains("scenario: quit question: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("applicationWillTerminate \"quit question\""));
    EXPECT_TRUE(out.contains("scenario: aboutToQuit fired"));
    // The handler answers every path, so the count shows that quitting sent the unregistration
    // once and did not repeat it.
    EXPECT_EQ(warehouse.requestCount("/device/unRegister"), 1);

    QFile log(data + "/Browser.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("application close"));
    EXPECT_TRUE(text.contains("OnAboutToQuit..."));
    // indexOf gives -1 for missing text, which would pass as the smaller side. The check above for
    // "OnAboutToQuit..." rules that out, and a missing "engine shut down" makes the comparison
    // fail.
    EXPECT_LT(text.indexOf("OnAboutToQuit..."), text.indexOf("engine shut down"));
}

// A warehouse server that takes every request and never answers: the quit still ends in its
// bounds, the unregistration logged as not sent.
TEST(MainWindowProgram, QuitEndsInTimeAgainstASilentWarehouseServer)
{
    QTemporaryDir home, runtime, temp;
    ASSERT_TRUE(home.isValid() && runtime.isValid() && temp.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = home.path() + "/.local/share/mendra/TEV";
    ASSERT_TRUE(QDir().mkpath(data));

    TestHttpServer warehouse;
    warehouse.setHandler([](const tevtest::TestHttpRequest &) {
        TestHttpReply silent;
        // The request is taken but gets no reply, so the program cannot count on the server to end
        // the wait and has to give up by itself.
        silent.noAnswer = true;
        return silent;
    });
    ASSERT_TRUE(warehouse.start());
    TestHttpServer pages;
    pages.setReply("/page", TestHttpReply::html("<html><title>page</title><body>p</body></html>"));
    ASSERT_TRUE(pages.start());
    QLocalServer companion;
    ASSERT_TRUE(companion.listen(temp.path() + "/Varlo"));
    // What the program sends is not collected in this test; the channel is needed just to write
    // the reply that starts the quit.
    QPointer<QLocalSocket> channel;
    QObject::connect(&companion, &QLocalServer::newConnection,
                     [&] { channel = companion.nextPendingConnection(); });

    // No portal host is set, as this test does not look at the home tab.
    ProgramRun run(home.path(), runtime.path(), "alternative",
                   { { "TEV_TEST_NEW_BROWSER", "1" },
                     { "TEV_TEST_PAGE", pages.url("/page") },
                     { "TEV_SERVERS_VARLOHOSTDAILY", warehouse.hostPort() },
                     { "VARLO_ENV", "daily" },
                     { "TMPDIR", temp.path() } });
    // The reply may go out once the page has loaded and sent its messages, because the scenario
    // quits when the reply is handed to that page.
    ASSERT_TRUE(run.waitForLine("scenario: page messages sent")) << run.output().toStdString();
    ASSERT_TRUE(tevtest::waitUntil([&] { return !channel.isNull(); }, 20000));
    channel->write("\x02" "companion-reply" "\x03");
    ASSERT_TRUE(run.waitForLine("scenario: quit question: ")) << run.output().toStdString();
    QElapsedTimer clock;
    // Started when the question appears, so the time for start-up and page load does not count.
    clock.start();
    EXPECT_EQ(run.waitForExit(30000), 0) << run.output().toStdString();
    // Two steps of at most 5 s make 10 s, and the limit leaves another 5 s for the rest of the
    // exit.
    EXPECT_LT(clock.elapsed(), 15000) << "the quit and the teardown each end within 5 s";
    ASSERT_TRUE(warehouse.waitForRequests(1));
    // At least one request, not exactly one as in the test above, so a repeated attempt is
    // allowed.
    EXPECT_GE(warehouse.requestCount("/device/unRegister"), 1);

    QFile log(data + "/Browser.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // Both wordings count as giving up on the request; on failure the last 3000 bytes of the log
    // are shown.
    EXPECT_TRUE(text.contains("device register aborted") || text.contains("device register dropped"))
        << text.right(3000).constData();
}

} // namespace
