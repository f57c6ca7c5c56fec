#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tevtest {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct TestHttpRequest
{
    QByteArray method;
    QByteArray target;  // as sent: path plus query
    QByteArray path;    // without query
    QByteArray query;   // without '?'
    QByteArray version; // "HTTP/1.1"
    HeaderList headers; // in the order received, names as sent
    QByteArray body;

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// Scripted answer for a path.
struct TestHttpReply
{
    int status = 200;
    QByteArray reason;  // empty: the standard reason phrase
    HeaderList headers; // sent as given; Content-Length and Connection are added unless present
    QByteArray body;
    int delayMs = 0;              // wait before the status line
    bool noAnswer = false;        // read the request, then never answer (connection held open)
    QList<int> splitAt;           // body byte offsets where the body is cut into pieces
    int pieceDelayMs = 20;        // pause between pieces
    bool omitContentLength = false; // body ends when the connection closes
    // After the head, a chunked body of 'x' that never ends: 64 KiB chunks until the client
    // closes, the server stops or 60 s have passed (body, splitAt and delays are not used).
    bool endlessBody = false;

    static TestHttpReply text(int status, const QByteArray &body,
                              const QByteArray &contentType = "text/plain; charset=utf-8");
    static TestHttpReply html(const QByteArray &body);
};

// An HTML page with that title and body.
QByteArray htmlPage(const QByteArray &title, const QByteArray &body = QByteArray());
// The page with that title, answered with a "Set-Cookie" header per cookie.
TestHttpReply htmlPageSetting(const QByteArray &title, const QList<QByteArray> &cookies);

// HTTP/1.1 server on 127.0.0.1, serving on threads of its own, so clients that block the test
// thread work. One request per connection ("Connection: close"). Requests with
// "Expect: 100-continue" get an interim "100 Continue" before the body is read.
class TestHttpServer
{
public:
    using Handler = std::function<TestHttpReply(const TestHttpRequest &)>;

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // Listens on an ephemeral port (or the given one). Returns false when it cannot listen.
    bool start(quint16 port = 0);
    void stop();

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString url(const QString &pathAndQuery) const;
    QString hostPort() const; // "127.0.0.1:<port>"

    // A reply for an exact target (path plus query) takes precedence over one for the path.
    void setReply(const QByteArray &pathOrTarget, const TestHttpReply &reply);
    // Called for requests that no scripted reply matches; default: 404.
    void setHandler(Handler handler);

    QList<TestHttpRequest> requests() const;
    int requestCount() const;
    // The requests to one path (without query), in the order received.
    QList<TestHttpRequest> requests(const QByteArray &path) const;
    int requestCount(const QByteArray &path) const;
    void clearRequests();
    // Waits until at least count requests were recorded; false on timeout.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    // Endless bodies being sent now, and the body bytes sent in all of them so far.
    int endlessStreams() const { return m_endlessStreams; }
    qint64 endlessBytes() const { return m_endlessBytes; }

private:
    void acceptLoop();
    void serve(int fd);
    TestHttpReply replyFor(const TestHttpRequest &request);
    void streamEndlessBody(int fd);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_endlessStreams{0};
    std::atomic<qint64> m_endlessBytes{0};
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<QByteArray, TestHttpReply> m_replies;
    Handler m_handler;
    QList<TestHttpRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::vector<int> m_openFds;
};

} // namespace tevtest
