/*
 * Runs a scripted HTTP server on the loopback address and checks what a client receives as well as
 * what the server records. Most tests register replies by path or full target and then send raw
 * request bytes through one helper, which reads until the connection closes. The interim-answer
 * and parallel tests handle their own sockets, because they act between reads or keep two
 * connections open. The client side uses blocking socket calls, so the server has to answer
 * without this thread's event loop.
 */
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Both parts stay empty when no complete head arrived. The head ends before the blank line, so its
// last header has no CR LF after it; tests therefore look for the CR LF in front of a header.
struct RawReply
{
    QByteArray head;
    QByteArray body;
    QList<QByteArray> bodyReads; // body bytes as they arrived, one entry per read
};

// Sends raw request bytes and reads until the server closes the connection.
RawReply exchange(quint16 port, const QByteArray &request, int timeoutMs = 5000)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(socket.waitForConnected(timeoutMs));
    socket.write(request);
    socket.waitForBytesWritten(timeoutMs);
    RawReply reply;
    QByteArray all;
    int headEnd = -1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Waits only for what is left of the total: with a limit of 400 ms and 150 ms gone, 250
        // ms. A closed connection and a timeout both give false and end the loop.
        if (!socket.waitForReadyRead(static_cast<int>(timeoutMs - timer.elapsed())))
            break;
        const QByteArray chunk = socket.readAll();
        all += chunk;
        if (headEnd >= 0) {
            // The head is already complete, so the whole chunk is body.
            reply.bodyReads.append(chunk);
        } else if ((headEnd = all.indexOf("\r\n\r\n")) >= 0) {
            // The search runs over all bytes so far, since the blank line may be split between two
            // reads. Body bytes that came along with the end of the head count as the first body
            // read; the 4 skips CR LF CR LF.
            const QByteArray first = all.mid(headEnd + 4);
            if (!first.isEmpty())
                reply.bodyReads.append(first);
        }
    }
    if (headEnd >= 0) {
        reply.head = all.left(headEnd);
        reply.body = all.mid(headEnd + 4);
    }
    return reply;
}

} // namespace

TEST(TestHttpServer, ScriptedReplyAndRequestRecord)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpReply scripted = TestHttpReply::text(201, "created");
    scripted.headers.append(qMakePair(QByteArray("X-Extra"), QByteArray("yes")));
    server.setReply("/items", scripted);

    const RawReply reply = exchange(server.port(),
                                    "POST /items?x=1 HTTP/1.1\r\nHost: h\r\nB-Second: 2\r\n"
                                    "A-Third: 3\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(reply.head.startsWith("HTTP/1.1 201 Created\r\n"));
    EXPECT_TRUE(reply.head.contains("\r\nX-Extra: yes"));
    EXPECT_TRUE(reply.head.contains("\r\nContent-Length: 7"));
    EXPECT_EQ(reply.body, QByteArray("created"));

    ASSERT_EQ(server.requestCount(), 1);
    const tevtest::TestHttpRequest request = server.requests().first();
    EXPECT_EQ(server.requestCount("/items"), 1) << "matched by path, query left out";
    EXPECT_EQ(server.requests("/items").first().target, QByteArray("/items?x=1"));
    // Counting goes by path alone, so a full target with its query matches nothing.
    EXPECT_EQ(server.requestCount("/items?x=1"), 0);
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.target, QByteArray("/items?x=1"));
    EXPECT_EQ(request.path, QByteArray("/items"));
    EXPECT_EQ(request.query, QByteArray("x=1"));
    // Host, B-Second, A-Third and Content-Length. B before A shows that the order of arrival is
    // kept and not sorted.
    ASSERT_EQ(request.headers.size(), 4);
    EXPECT_EQ(request.headers[1].first, QByteArray("B-Second"));
    EXPECT_EQ(request.headers[2].first, QByteArray("A-Third"));
    // Sent as Content-Length, so the lookup must ignore case.
    EXPECT_EQ(request.header("content-length"), QByteArray("5"));
    EXPECT_EQ(request.body, QByteArray("hello"));
}

TEST(TestHttpServer, ExactTargetWinsOverPathAndHandlerServesTheRest)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setReply("/p", TestHttpReply::text(200, "path"));
    server.setReply("/p?v=2", TestHttpReply::text(200, "target"));
    server.setHandler([](const tevtest::TestHttpRequest &r) {
        return TestHttpReply::text(200, "handled " + r.path);
    });

    EXPECT_EQ(exchange(server.port(), "GET /p?v=2 HTTP/1.1\r\n\r\n").body, QByteArray("target"));
    // No reply is set for v=3, so the one for the bare path applies. The next request matches
    // neither entry and reaches the handler.
    EXPECT_EQ(exchange(server.port(), "GET /p?v=3 HTTP/1.1\r\n\r\n").body, QByteArray("path"));
    EXPECT_EQ(exchange(server.port(), "GET /other HTTP/1.1\r\n\r\n").body,
              QByteArray("handled /other"));
}

TEST(TestHttpServer, UnknownPathIs404ByDefault)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(exchange(server.port(), "GET /nope HTTP/1.1\r\n\r\n").head.startsWith("HTTP/1.1 404"));
}

TEST(TestHttpServer, BodyArrivesInTheScriptedPieces)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpReply split = TestHttpReply::text(200, "abcdefghij");
    // Offsets into the body where a new piece begins: bytes 0-2, 3-6 and 7-9.
    split.splitAt = {3, 7};
    // The pause keeps the pieces apart on the wire; sent back to back they could arrive in a
    // single read.
    split.pieceDelayMs = 150;
    server.setReply("/split", split);

    const RawReply reply = exchange(server.port(), "GET /split HTTP/1.1\r\n\r\n");
    EXPECT_EQ(reply.body, QByteArray("abcdefghij"));
    ASSERT_EQ(reply.bodyReads.size(), 3);
    EXPECT_EQ(reply.bodyReads[0], QByteArray("abc"));
    EXPECT_EQ(reply.bodyReads[1], QByteArray("defg"));
    EXPECT_EQ(reply.bodyReads[2], QByteArray("hij"));
}

TEST(TestHttpServer, NoAnswerRecordsTheRequestAndSendsNothing)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpReply silent;
    silent.noAnswer = true;
    server.setReply("/silent", silent);

    // A short limit, since a connection left open without an answer makes the helper wait its full
    // time.
    const RawReply reply = exchange(server.port(), "GET /silent HTTP/1.1\r\n\r\n", 400);
    EXPECT_TRUE(reply.head.isEmpty());
    EXPECT_TRUE(server.waitForRequests(1, 1000));
    EXPECT_EQ(server.requests().first().path, QByteArray("/silent"));
}

TEST(TestHttpServer, DelayHoldsTheAnswer)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpReply slow = TestHttpReply::text(200, "late");
    slow.delayMs = 300;
    server.setReply("/slow", slow);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(exchange(server.port(), "GET /slow HTTP/1.1\r\n\r\n").body, QByteArray("late"));
    // Leaves 50 ms below the scripted 300 ms for timer inaccuracy.
    EXPECT_GE(timer.elapsed(), 250);
}

TEST(TestHttpServer, ExpectContinueGetsInterimAnswerBeforeTheBody)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setReply("/upload", TestHttpReply::text(200, "stored"));

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write("PUT /upload HTTP/1.1\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(socket.waitForReadyRead(2000));
    // Comparing the whole read also shows that the final answer was not sent before the body.
    EXPECT_EQ(socket.readAll(), QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    socket.write("data");
    QByteArray rest;
    // Ends when the server closes the connection or stays quiet for 2 seconds.
    while (socket.waitForReadyRead(2000))
        rest += socket.readAll();
    EXPECT_TRUE(rest.startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(rest.endsWith("stored"));
    EXPECT_EQ(server.requests().first().body, QByteArray("data"));
}

TEST(TestHttpServer, ChunkedRequestBodyIsDecoded)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    // Chunks of 3 and 2 bytes, then the zero-size chunk that ends the body. The reply is ignored;
    // the call serves to wait until the server is done.
    exchange(server.port(),
             "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().body, QByteArray("abcde"));
}

TEST(TestHttpServer, ParallelClientsAreServed)
{
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    TestHttpReply slow = TestHttpReply::text(200, "ok");
    slow.delayMs = 300;
    server.setReply("/slow", slow);

    QElapsedTimer timer;
    timer.start();
    QTcpSocket a, b;
    for (QTcpSocket *s : {&a, &b}) {
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(s->waitForConnected(2000));
        s->write("GET /slow HTTP/1.1\r\n\r\n");
        s->waitForBytesWritten(2000);
    }
    ASSERT_TRUE(a.waitForReadyRead(2000));
    ASSERT_TRUE(b.waitForReadyRead(2000));
    // Served one after the other, the two 300 ms replies would need 600 ms; side by side they need
    // little more than 300.
    EXPECT_LT(timer.elapsed(), 550);
}
