// The alternative main window's registration pool against the test program's warehouse server:
// each post carries its own address and user id, posts of both directions run at once without
// sharing anything, and the bounded shutdown drops what a silent server holds up.
#include "PDeviceRegisterPool.h"

#include "AltTestEnv.h"
#include "MainWindowTestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using tevtest::TestHttpReply;

namespace {

QStringList linesContaining(const QString &text)
{
    return alttest::LogLines::containing(text);
}

class PDeviceRegisterPoolTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { alttest::LogLines::install(); }

    void SetUp() override
    {
        server().clearRequests();
        server().setReply("/device/register", TestHttpReply::text(200, "{\"ok\":1}"));
        server().setReply("/device/unRegister", TestHttpReply::text(200, "{\"ok\":2}"));
        alttest::LogLines::clear();
    }

    static tevtest::TestHttpServer &server() { return alttest::warehouseServer(); }

    // The user ids posted to a path, as the server decoded the bodies.
    static QStringList userIds(const QByteArray &path)
    {
        QStringList ids;
        for (const tevtest::TestHttpRequest &request : server().requests(path)) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            EXPECT_EQ(body.keys(),
                      (QStringList{ "userId", "warehouseId", "warehouseName", "yoma" }));
            EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
            ids << body.value(QStringLiteral("userId")).toString();
        }
        ids.sort();
        return ids;
    }
};

TEST_F(PDeviceRegisterPoolTest, PostsTheRegistrationBodyAndLogsTheAnswer)
{
    PDeviceRegisterPool pool;
    ASSERT_TRUE(pool.post(server().url("/device/register"), QStringLiteral("用户7")));
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_EQ(userIds("/device/register"), QStringList{ QStringLiteral("用户7") });
    EXPECT_EQ(linesContaining(QStringLiteral("register body, ")).size(), 1);
    const QStringList success = linesContaining(QStringLiteral(" device register success, "));
    ASSERT_EQ(success.size(), 1);
    EXPECT_TRUE(success[0].contains(QStringLiteral("{\\\"ok\\\":1}"))) << success[0].toStdString();
}

TEST_F(PDeviceRegisterPoolTest, FailedTransferIsLoggedWithItsCode)
{
    PDeviceRegisterPool pool;
    // Nothing listens on the discard port of the loopback address.
    ASSERT_TRUE(pool.post(QStringLiteral("http://127.0.0.1:9/device/register"), QStringLiteral("u")));
    ASSERT_TRUE(pool.waitForDone(40000));
    const QStringList failed = linesContaining(QStringLiteral(" device register failed, "));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].trimmed().endsWith(QStringLiteral(" 7"))) << failed[0].toStdString();
}

// Registrations and unregistrations queued at the same moment, many of each: every post reaches
// the server once, with its own user id, however the two threads interleave them.
TEST_F(PDeviceRegisterPoolTest, BothDirectionsQueuedAtOnceKeepTheirOwnIds)
{
    PDeviceRegisterPool pool;
    QStringList registered, unregistered;
    for (int i = 0; i < 20; ++i) {
        const QString in = QStringLiteral("in-%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString out = QStringLiteral("out-%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(pool.post(server().url("/device/register"), in));
        ASSERT_TRUE(pool.post(server().url("/device/unRegister"), out));
        registered << in;
        unregistered << out;
    }
    ASSERT_TRUE(pool.waitForDone(30000));
    EXPECT_EQ(userIds("/device/register"), registered);
    EXPECT_EQ(userIds("/device/unRegister"), unregistered);
    EXPECT_EQ(linesContaining(QStringLiteral(" device register success, ")).size(), 40);
}

// A server that takes the request and never answers: shutdown returns within its bound plus
// the abort, drops (and logs) what has not started and aborts what runs.
TEST_F(PDeviceRegisterPoolTest, ShutdownIsBoundedAgainstASilentServer)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    server().setReply("/device/register", silent);
    PDeviceRegisterPool pool;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pool.post(server().url("/device/register"), QStringLiteral("u%1").arg(i)));
    ASSERT_TRUE(server().waitForRequests(2));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(pool.shutdown(500));
    EXPECT_LT(clock.elapsed(), 500 + 1500);
    EXPECT_EQ(linesContaining(QStringLiteral("device register dropped")).size(), 1);
    EXPECT_EQ(linesContaining(QStringLiteral("device register aborted")).size(), 2);
    EXPECT_EQ(linesContaining(QStringLiteral(" device register failed, ")).size(), 2);
    EXPECT_EQ(server().requestCount("/device/register"), 2) << "the third was never sent";

    EXPECT_TRUE(pool.isShut());
    EXPECT_FALSE(pool.post(server().url("/device/register"), QStringLiteral("late")));
    EXPECT_TRUE(pool.shutdown(0)) << "nothing left";
}

TEST_F(PDeviceRegisterPoolTest, ShutdownInTimeSendsEverything)
{
    PDeviceRegisterPool pool;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(pool.post(server().url("/device/unRegister"), QStringLiteral("u%1").arg(i)));
    EXPECT_TRUE(pool.shutdown(20000));
    EXPECT_EQ(server().requestCount("/device/unRegister"), 4);
    EXPECT_TRUE(linesContaining(QStringLiteral("dropped")).isEmpty());
}

} // namespace
