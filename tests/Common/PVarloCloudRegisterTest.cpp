#include "PVarloCloudRegister.h"
#include "PYomaHelper.h"

#include "EventWait.h"
#include "LogCapture.h"
#include "ServerSettings.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;

namespace {

// The client with a clock the test sets.
class ClockedRegister : public PVarloCloudRegister
{
public:
    // Ends the queued work while the clock and its override still exist; by the time the base
    // destructor runs, both are gone.
    ~ClockedRegister() override { shutdown(); }
    // Atomic because the test changes it while pool threads may be running.
    std::atomic<quint32> now{ 1700000000 };

protected:
    quint32 currentTime() const override { return now; }
};

// The client is declared last and so destroyed first, which lets its remaining tasks finish while
// the settings and the server are still there.
class PVarloCloudRegisterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The adjacent raw strings join into one JSON text. Its id "7" and name "W" come back in
        // the request body checked further down.
        server.setReply("/warehouse/warehouseInfo",
                        TestHttpReply::text(200,
                                            R"({"success":true,"data":{"warehouseId":"7",)"
                                            R"("warehouseName":"W"}})"));
        server.setReply("/device/register", TestHttpReply::text(200, R"({"success":true})"));
        server.setReply("/device/unRegister", TestHttpReply::text(200, R"({"success":true})"));
        settings = std::make_unique<tevtest::ServerSettings>(server.hostPort());
        client = std::make_unique<ClockedRegister>();
    }

    // Paths of the register and unregister requests so far, in order.
    QList<QByteArray> sent()
    {
        // Without this wait the list could miss a request that is still queued or on its way.
        client->waitForTasks();
        QList<QByteArray> paths;
        for (const TestHttpRequest &r : server.requests()) {
            // Leaves out the warehouse query, which the client also sends to this server and which
            // would upset the counts.
            if (r.path.startsWith("/device/"))
                paths << r.path;
        }
        return paths;
    }

    TestHttpServer server;
    std::unique_ptr<tevtest::ServerSettings> settings;
    std::unique_ptr<ClockedRegister> client;
};

const QByteArray kRegister = "/device/register";
const QByteArray kUnregister = "/device/unRegister";

TEST_F(PVarloCloudRegisterTest, EachDirectionIsThrottledFor600Seconds)
{
    struct Direction
    {
        const char *name;
        // A member pointer lets both directions run through exactly the same steps.
        void (PVarloCloudRegister::*call)(const QString &);
        QByteArray path;
    };
    const Direction directions[] = {
        { "register", &PVarloCloudRegister::deviceRegister, kRegister },
        { "unregister", &PVarloCloudRegister::deviceUnregister, kUnregister },
    };
    for (const Direction &d : directions) {
        SCOPED_TRACE(d.name);
        server.clearRequests();
        // Moves the clock far past any earlier stamp and keeps the new time as the start of this
        // round.
        const quint32 start = client->now += 100000;
        (client.get()->*d.call)(QStringLiteral("u1"));
        EXPECT_EQ(sent(), QList<QByteArray>{ d.path });
        // The window is half open: 599 seconds after the first call the repeat is dropped, and at
        // 600 it is sent.
        client->now = start + 599;
        (client.get()->*d.call)(QStringLiteral("u1"));
        EXPECT_EQ(sent().size(), 1);
        client->now = start + 600;
        (client.get()->*d.call)(QStringLiteral("u1"));
        EXPECT_EQ(sent(), (QList<QByteArray>{ d.path, d.path }));
    }
}

TEST_F(PVarloCloudRegisterTest, EachDirectionClearsTheOthersStamp)
{
    const quint32 start = client->now;
    client->deviceRegister(QStringLiteral("u1"));
    // Waiting after each call fixes the order of the requests, since two queued tasks may
    // otherwise overlap.
    client->waitForTasks();
    client->now = start + 1;
    client->deviceUnregister(QStringLiteral("u1"));
    client->waitForTasks();
    client->now = start + 2;
    // Only two seconds after the first registration this would normally be dropped; it passes
    // because the unregistration in between cleared the stamp.
    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent(), (QList<QByteArray>{ kRegister, kUnregister, kRegister }));
}

TEST_F(PVarloCloudRegisterTest, EmptyUserIdQueuesNothingAndKeepsTheStamps)
{
    const quint32 start = client->now;
    client->deviceRegister(QString());
    client->deviceUnregister(QString());
    EXPECT_TRUE(sent().isEmpty());

    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent().size(), 1);
    // Past the throttle an empty id still sends nothing and stamps nothing.
    client->now = start + 600;
    client->deviceRegister(QString());
    EXPECT_EQ(sent().size(), 1);
    // Had the empty id left a stamp at 600, only one second would have passed here and the call
    // would be dropped. Counted from the first call it is 601, so it is sent.
    client->now = start + 601;
    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(PVarloCloudRegisterTest, StampInTheFuturePasses)
{
    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent().size(), 1);
    // The stamp now lies 10 seconds ahead. Treating that as still throttled would block calls
    // until the clock had caught up and another 600 seconds had passed.
    client->now -= 10; // the clock went back
    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent().size(), 2);
}

TEST_F(PVarloCloudRegisterTest, BodyIsCompactJsonOfFourTexts)
{
    client->deviceRegister(QStringLiteral("用户42"));
    client->waitForTasks();
    const QList<TestHttpRequest> posts = server.requests(kRegister);
    ASSERT_EQ(posts.size(), 1);
    const TestHttpRequest &post = posts.first();
    EXPECT_EQ(post.method, QByteArray("POST"));
    EXPECT_EQ(post.header("Content-Type"), QByteArray("application/json"));
    // The whole body is compared as text, so key order, the absence of blanks and the quotes
    // around the id matter as well as the values.
    const QString expected = QStringLiteral("{\"userId\":\"用户42\",\"warehouseId\":\"7\","
                                            "\"warehouseName\":\"W\",\"yoma\":\"%1\"}")
                                 .arg(PYomaHelper::instance()->getYoma());
    EXPECT_EQ(QString::fromUtf8(post.body), expected);
}

TEST_F(PVarloCloudRegisterTest, TwoPoolThreadsShareTheHandleOneTransferAtATime)
{
    TestHttpReply slow = TestHttpReply::text(200, "{}");
    // The delay keeps the first transfer busy while the second task is already waiting.
    slow.delayMs = 200;
    server.setReply(kRegister, slow);
    server.setReply(kUnregister, slow);
    client->deviceRegister(QStringLiteral("u1"));
    client->deviceUnregister(QStringLiteral("u1"));
    const QList<QByteArray> paths = sent();
    EXPECT_EQ(paths.size(), 2);
    // Either thread may go first, so only the presence of both paths is checked, not their order.
    EXPECT_TRUE(paths.contains(kRegister));
    EXPECT_TRUE(paths.contains(kUnregister));
}

TEST_F(PVarloCloudRegisterTest, ShutdownRunsQueuedTasksThenRefusesNewOnes)
{
    TestHttpReply slow = TestHttpReply::text(200, "{}");
    // Slow replies make sure that work is still pending when shutdown() is called.
    slow.delayMs = 300;
    server.setReply(kRegister, slow);
    server.setReply(kUnregister, slow);
    client->deviceRegister(QStringLiteral("u1"));
    client->deviceUnregister(QStringLiteral("u1"));
    client->shutdown();
    EXPECT_EQ(sent().size(), 2);

    // Moves past the throttle, so the refusal that follows can only come from the shutdown.
    client->now += 100000;
    client->deviceRegister(QStringLiteral("u1"));
    EXPECT_EQ(sent().size(), 2);
}

// A server that takes the post and never answers: shutdown gives the transfer its time, then
// aborts it at once, not at curl's next progress call up to a second later.
TEST_F(PVarloCloudRegisterTest, ShutdownWithinATimeAbortsASilentTransferAtOnce)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    server.setReply(kRegister, silent);
    LogCapture log(QsLogging::Error);
    client->deviceRegister(QStringLiteral("u1"));
    ASSERT_TRUE(tevtest::waitUntil([&] { return server.requestCount(kRegister) == 1; }, 10000));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(client->shutdown(300));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 300 + 400) << "a second would be curl's progress interval";
    const QStringList failed = log.matching(QStringLiteral(" device register failed, "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.first().trimmed().endsWith(QLatin1String(" 42"))) // aborted by callback
        << failed.first().toStdString();
}

TEST_F(PVarloCloudRegisterTest, OutcomeIsLoggedAndAFailureKeepsTheThrottle)
{
    LogCapture log(QsLogging::Error);
    client->deviceRegister(QStringLiteral("u1"));
    client->waitForTasks();
    EXPECT_EQ(log.matching(QStringLiteral("register body, ")).filter(QStringLiteral("u1")).size(), 1);
    EXPECT_EQ(
        log.matching(server.url("/device/register")).filter(QStringLiteral(" device register success, ")).size(), 1);

    // Unreachable server: the failure and libcurl's code are logged.
    tevtest::ClosedPort closed;
    // The client goes first so that no task of its own outlives the settings. The settings are
    // then released explicitly, because assignment alone would build the new ones while the old
    // ones still existed.
    client.reset();
    settings.reset();
    settings = std::make_unique<tevtest::ServerSettings>(closed.hostPort());
    client = std::make_unique<ClockedRegister>();
    const quint32 start = client->now;
    client->deviceUnregister(QStringLiteral("u1"));
    client->waitForTasks();
    const QStringList failed = log.matching(QStringLiteral(" device register failed, "));
    ASSERT_EQ(failed.size(), 1);
    // Both directions share the wording "device register failed", so only the path in the line
    // tells which one it was.
    EXPECT_TRUE(failed.first().contains(QStringLiteral("/device/unRegister")));
    // 7 is libcurl's code for a failed connection. The line is trimmed first so that trailing
    // white space does not hide it.
    EXPECT_TRUE(failed.first().trimmed().endsWith(QLatin1String(" 7")))
        << failed.first().toStdString();
    // The stamp stays: a retry within 600 seconds is dropped.
    client->now = start + 599;
    client->deviceUnregister(QStringLiteral("u1"));
    client->waitForTasks();
    // The count stays at 1, which shows that the retry made no second attempt.
    EXPECT_EQ(log.matching(QStringLiteral(" device register failed, ")).size(), 1);
}

} // namespace
