/*
 * Runs PHttpUtil's post and get, and PUtil's getHtml, against an HTTP server inside the test
 * program. A test registers replies by path, makes its calls, then checks the returned text, the
 * requests the server recorded and the log lines caught meanwhile. post tells success by its bool
 * and puts the body or an error text in the out argument; get has only its string, which is empty
 * on failure. The size tests depend on the process-wide PReplyLimit::Bytes, so a test that changes
 * it has to put it back. The last test calls the log filter directly and needs no server.
 */
#include "PHttpUtil.h"

#include "EventWait.h"
#include "LogCapture.h"
#include "PReplyLimit.h"
#include "PUtil.h"
#include "ResidentMemory.h"
#include "ServerSettings.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

class PHttpUtilTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that is not listening.
    void SetUp() override { ASSERT_TRUE(m_server.start()); }

    // gtest builds a new fixture for each test, so registered replies and request counts never
    // carry over to the next one.
    TestHttpServer m_server;
};

} // namespace

TEST_F(PHttpUtilTest, PostSucceedsOnlyFor200)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool ok;
        // For 201 and 204 Qt itself sees no network error, hence code 0 with "Unknown error": the
        // refusal comes from post's own status check. The body with a NUL is given its length, 6 +
        // 1 + 5 = 12, because a plain literal would end at the NUL; post's text ends there too, at
        // "before".
        QString out;
    } cases[] = {
        { 200, "{\"success\":true}", true, "{\"success\":true}" },
        { 200, "", true, "" },
        { 200, QByteArray("before\0after", 12), true, "before" },
        { 200, "\xe4\xb8\xad\xe6\x96\x87", true, QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87") },
        { 201, "created", false, "error:0,errorString:Unknown error" },
        { 204, "", false, "error:0,errorString:Unknown error" },
    };
    for (const Case &c : cases) {
        m_server.setReply("/post", TestHttpReply::text(c.status, c.body));
        // The preset text shows that a 200 with an empty body really clears the argument instead
        // of leaving it alone.
        QString out = "unchanged";
        const bool ok = PHttpUtil::instance()->post(m_server.url("/post"), "{\"a\":1}", out,
                                                    "application/json", 3000);
        EXPECT_EQ(ok, c.ok) << c.status;
        EXPECT_EQ(out, c.out) << c.status;
    }
    const auto requests = m_server.requests();
    // Fatal, since first() on an empty list is not allowed.
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().method, "POST");
    EXPECT_EQ(requests.first().body, "{\"a\":1}");
    EXPECT_EQ(requests.first().header("Content-Type"), "application/json");
}

TEST_F(PHttpUtilTest, ContentTypeOnlyWhenGiven)
{
    m_server.setReply("/post", TestHttpReply::text(200, "ok"));
    QString out;
    // An empty QString stands for "no content type given".
    EXPECT_TRUE(PHttpUtil::instance()->post(m_server.url("/post"), "x=1", out, QString(), 3000));
    EXPECT_TRUE(PHttpUtil::instance()->post(m_server.url("/post"), "x=1", out,
                                            "text/plain; charset=utf-8", 3000));
    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Qt's HTTP layer puts its own default on every POST with a body that has none.
    EXPECT_TRUE(!requests.at(0).hasHeader("Content-Type")
                || requests.at(0).header("Content-Type") == "application/x-www-form-urlencoded");
    EXPECT_EQ(requests.at(1).header("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(PHttpUtilTest, RedirectIsNotFollowed)
{
    TestHttpReply redirect = TestHttpReply::text(302, "moved");
    redirect.headers.append({ "Location", m_server.url("/target").toLatin1() });
    m_server.setReply("/post", redirect);
    // The target would answer 200, so a followed redirect would show up twice: post would return
    // true and the server would count two requests.
    m_server.setReply("/target", TestHttpReply::text(200, "target"));
    QString out;
    EXPECT_FALSE(PHttpUtil::instance()->post(m_server.url("/post"), "", out, QString(), 3000));
    EXPECT_TRUE(out.startsWith("error:")) << out.toStdString();
    EXPECT_EQ(m_server.requestCount(), 1);
}

TEST_F(PHttpUtilTest, NoAnswerEndsAtTheTimeout)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    m_server.setReply("/silent", silent);
    QString out;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        PHttpUtil::instance()->post(m_server.url("/silent"), "{}", out, "application/json", 200));
    // The upper limit is far above the 200 ms time-out to allow for a slow machine; the lower one
    // leaves 50 ms for timer inaccuracy, yet still catches a call that gives up at once.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_GE(clock.elapsed(), 150);
    // Either failure text; an aborted reply normally counts as finished (code 5).
    EXPECT_TRUE(out == "errorString:http post timeout" || out.startsWith("error:5,"))
        << out.toStdString();

    clock.restart();
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/silent"), 200), "");
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(PHttpUtilTest, ClosedPortFailsQuickly)
{
    const tevtest::ClosedPort closed;
    const QString url = QStringLiteral("http://%1/x").arg(closed.hostPort());
    QString out;
    EXPECT_FALSE(PHttpUtil::instance()->post(url, "{}", out, "application/json", 3000));
    EXPECT_TRUE(out.startsWith("error:1,")) << out.toStdString(); // ConnectionRefusedError
    EXPECT_EQ(PHttpUtil::instance()->get(url, 1000), "");
    EXPECT_EQ(PUtil::instance()->getHtml(url), "");
}

TEST_F(PHttpUtilTest, GetReturnsTheBodyWhateverTheStatus)
{
    m_server.setReply("/page", TestHttpReply::html("<p>hello</p>"));
    m_server.setReply("/missing", TestHttpReply::text(404, "not here"));
    m_server.setReply("/nul", TestHttpReply::text(200, QByteArray("a\0b", 3)));
    EXPECT_EQ(PUtil::instance()->getHtml(m_server.url("/page")), "<p>hello</p>");
    // Unlike post, get hands over the body of a 404 as if it had succeeded, so its callers cannot
    // tell the two apart.
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/missing"), 1000), "not here");
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/nul"), 1000), "a");
    EXPECT_EQ(m_server.requests().first().method, "GET");
}

TEST_F(PHttpUtilTest, ThePasswordOfACameraReplyIsNeverLogged)
{
    const QByteArray camera = "{\"success\":true,\"nvrIp\":\"10.0.0.2\",\"nvrUsrName\":\"admin\","
                              "\"nvrPassword\":\"s3cret\",\"nvrChannel\":34}";
    m_server.setReply("/fetchCameraInfo", TestHttpReply::text(200, camera, "application/json"));
    // Has to exist before the request. Made without a level, it also catches the ordinary request
    // and response lines, which the captures at Error level leave out.
    LogCapture log;
    QString out;
    ASSERT_TRUE(PHttpUtil::instance()->post(m_server.url("/fetchCameraInfo"),
                                            "{\"yoma\":\"KAFQMDZST7BIGNAWP30O4X9Y\"}", out,
                                            "application/json", 3000));
    EXPECT_EQ(out, QString::fromUtf8(camera)); // the caller gets it whole
    EXPECT_EQ(log.matching("qurl:").size(), 1);
    EXPECT_EQ(log.matching("KAFQMDZST7BIGNAWP30O4X9Y").size(), 1);
    // The response line must still be there: withholding the password does not mean dropping the
    // line.
    EXPECT_EQ(log.matching("post,response:").size(), 1);
    EXPECT_TRUE(log.matching("s3cret").isEmpty());
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/fetchCameraInfo"), 1000),
              QString::fromUtf8(camera));
    // get logs its reply under a different prefix than post, so it is checked separately. The log
    // was not cleared, so the next check covers both calls.
    EXPECT_EQ(log.matching("reply data:").size(), 1);
    EXPECT_TRUE(log.matching("s3cret").isEmpty());
}

TEST_F(PHttpUtilTest, FailuresAndTimeoutsAreLogged)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    m_server.setReply("/silent", silent);
    m_server.setReply("/missing", TestHttpReply::text(404, "nope"));
    LogCapture log(QsLogging::Error);
    QString out;
    EXPECT_FALSE(PHttpUtil::instance()->post(m_server.url("/silent"), "{}", out, QString(), 150));
    EXPECT_GE(log.matching(" timeout").size(), 1);
    EXPECT_TRUE(log.lines().first().contains(m_server.url("/silent")));
    // Cleared so that the count below belongs to the 404 alone.
    log.clear();
    EXPECT_FALSE(PHttpUtil::instance()->post(m_server.url("/missing"), "{}", out, QString(), 3000));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains("http request failed, status: 404 , error: "
                                             "ContentNotFoundError"))
        << log.lines().first().toStdString();
    // Qt maps 404 to error 203, so here the code is not 0 as it is for a 201.
    EXPECT_TRUE(out.startsWith("error:203,")) << out.toStdString();
}

// A bound larger than what Qt's network thread hands on at a time (1 MiB): a body of the bound
// arrives whole, one byte more fails.
TEST_F(PHttpUtilTest, AReplyOfTheBoundIsKeptOneByteMoreFails)
{
    // 3145733 bytes: the odd 5 keep the length from being a multiple of 1 MiB, so the last piece
    // is a short one.
    const int limit = 3 * 1024 * 1024 + 5;
    PReplyLimit::Bytes = limit;
    QByteArray whole(limit, 'a');
    // A distinct last byte makes a lost or misplaced end visible in the comparison.
    whole[limit - 1] = 'z';
    m_server.setReply("/bound", TestHttpReply::text(200, whole));
    m_server.setReply("/over", TestHttpReply::text(200, whole + 'a'));
    LogCapture log(QsLogging::Error);
    QString out;
    EXPECT_TRUE(PHttpUtil::instance()->post(m_server.url("/bound"), "{}", out, QString(), 5000));
    EXPECT_EQ(out, QString::fromLatin1(whole));
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/bound"), 5000), QString::fromLatin1(whole));
    EXPECT_TRUE(log.lines().isEmpty());

    EXPECT_FALSE(PHttpUtil::instance()->post(m_server.url("/over"), "{}", out, QString(), 5000));
    EXPECT_EQ(out, QStringLiteral("errorString:reply body longer than %1 bytes").arg(limit));
    EXPECT_EQ(PHttpUtil::instance()->get(m_server.url("/over"), 5000), "");
    // One line from post and one from get; the next check rules out any other error line.
    EXPECT_EQ(log.matching(QStringLiteral("longer than the bound of %1 bytes").arg(limit)).size(),
              2);
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join('\n').toStdString();
    // Later tests count on the default bound. Only EXPECT checks are used above, so a failed one
    // does not skip this line.
    PReplyLimit::Bytes = PReplyLimit::DefaultBytes;
}

// A server that streams a chunked body for ever: post and get end at the bound (16 MiB), long
// before their time-outs, with one Error line each; nothing is decoded and the memory they take
// stays near the bound.
TEST_F(PHttpUtilTest, AReplyThatNeverEndsIsAbortedAtTheBound)
{
    TestHttpReply endless;
    endless.endlessBody = true;
    m_server.setReply("/endless", endless);
    const QString url = m_server.url("/endless");
    const int timeoutMs = 20000;
    LogCapture log(QsLogging::Error);
    for (const bool posting : { true, false }) {
        SCOPED_TRACE(posting ? "post" : "get");
        log.clear();
        // The baseline is read and the peak reset in each round; otherwise memory used by earlier
        // tests or by the post round would count against this one.
        const qint64 before = tevtest::residentBytes();
        tevtest::resetPeakResident();
        QElapsedTimer clock;
        clock.start();
        QString out = "unchanged";
        if (posting) {
            EXPECT_FALSE(
                PHttpUtil::instance()->post(url, "{}", out, "application/json", timeoutMs));
            EXPECT_EQ(out, "errorString:reply body longer than 16777216 bytes");
        } else {
            EXPECT_EQ(PHttpUtil::instance()->get(url, timeoutMs), "");
        }
        // Ending before the time-out shows that the bound stopped the transfer.
        EXPECT_LT(clock.elapsed(), timeoutMs);
        const QStringList lines = log.matching("longer than the bound of 16777216");
        ASSERT_EQ(lines.size(), 1) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(lines.first().contains(url));
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
        // 128 MiB is eight times the bound, which leaves room for buffers and copies but not for a
        // body that keeps growing.
        EXPECT_LT(tevtest::peakResidentBytes() - before, 128 * 1024 * 1024)
            << "peak " << tevtest::peakResidentBytes() << " from " << before;
        // The request was aborted, not just left unread: the server's stream ends.
        EXPECT_TRUE(tevtest::waitUntil([&] { return m_server.endlessStreams() == 0; }, 5000));
    }
}

TEST(PHttpUtilLogTest, TextsWithAPasswordAreWithheld)
{
    const QString camera
        = QStringLiteral("{\"success\":true,\"nvrIp\":\"10.0.0.2\",\"nvrUsrName\":\"admin\","
                         "\"nvrPassword\":\"s3cret\",\"nvrChannel\":34}");
    EXPECT_FALSE(PHttpUtil::loggableText(camera).contains("s3cret"));
    // The match ignores case and also covers the short form PASSWD in a form-encoded text, not
    // just JSON. Text without such a word passes unchanged, as the next check shows.
    EXPECT_FALSE(PHttpUtil::loggableText("user=a&PASSWD=s3cret").contains("s3cret"));
    EXPECT_EQ(PHttpUtil::loggableText("{\"yoma\":\"KAFQ\"}"), "{\"yoma\":\"KAFQ\"}");
}
