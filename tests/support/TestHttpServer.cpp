/*
 * A small HTTP server on the loopback address that gives scripted replies and records what clients
 * sent. One thread accepts connections and starts a worker for each, which reads a single request,
 * records it, picks the reply, sends it and closes. Recorded requests, set replies, the handler,
 * the open descriptors and the worker list are shared under one mutex, and a condition variable
 * wakes whoever waits for requests. Waits for input are short polls that look at the running flag,
 * and stopping also shuts the sockets down, so that the threads can be joined.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tevtest {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool sendAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        // send() may take only part of the data, hence the loop. With MSG_NOSIGNAL a client that
        // has gone gives an error here instead of a SIGPIPE, which would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    return sendAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Reads more bytes into buffer; false on close, error, when the server stops or when
// timeoutMs (if not negative) passes without data.
bool readMore(int fd, QByteArray &buffer, const std::atomic<bool> &running, int timeoutMs = -1)
{
    char chunk[16384];
    // With a negative timeoutMs this lies in the past, but it is then not looked at.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (running) {
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        pollfd p{fd, POLLIN, 0};
        // Polls in slices of 100 ms, so that a cleared running flag or a passed deadline is
        // noticed while the client is silent.
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0)
            return false;
        if (ready == 0)
            continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<int>(n));
        return true;
    }
    return false;
}

bool hasHeaderNamed(const HeaderList &headers, const QByteArray &name)
{
    return std::any_of(headers.begin(), headers.end(), [&](const QPair<QByteArray, QByteArray> &h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void sleepMs(int ms, const std::atomic<bool> &running)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps at most 10 ms at a time, so that a long reply delay does not hold up stop().
    while (running && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 10)));
}

} // namespace

QByteArray TestHttpRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool TestHttpRequest::hasHeader(const QByteArray &name) const
{
    return hasHeaderNamed(headers, name);
}

TestHttpReply TestHttpReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    TestHttpReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return reply;
}

TestHttpReply TestHttpReply::html(const QByteArray &body)
{
    return text(200, body, "text/html; charset=utf-8");
}

QByteArray htmlPage(const QByteArray &title, const QByteArray &body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

TestHttpReply htmlPageSetting(const QByteArray &title, const QList<QByteArray> &cookies)
{
    TestHttpReply reply = TestHttpReply::html(htmlPage(title));
    for (const QByteArray &cookie : cookies)
        reply.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie));
    return reply;
}

TestHttpServer::TestHttpServer()
{
    // Answers requests for which no reply was set, until setHandler() puts another handler in its
    // place.
    m_handler = [](const TestHttpRequest &) { return TestHttpReply::text(404, "not found"); };
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

bool TestHttpServer::start(quint16 port)
{
    if (m_running)
        return true;
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return false;
    // Lets a fixed port be bound again while connections of an earlier server on it are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listenFd, 64) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // For port 0 the kernel chooses a free port, so the real number is read back from the socket.
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // Set before the thread starts: acceptLoop() would otherwise find the flag false and return at
    // once.
    m_running = true;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void TestHttpServer::stop()
{
    // The exchange lets one caller do the teardown; a second call, such as the destructor's after
    // an explicit stop(), returns here.
    if (!m_running.exchange(false))
        return;
    ::shutdown(m_listenFd, SHUT_RDWR);
    // Joined before the workers are collected, so that no new worker can be added after the swap
    // below.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    ::close(m_listenFd);
    m_listenFd = -1;
    std::vector<std::thread> workers;
    {
        // Shutting the sockets down wakes workers that are blocked on them. The descriptors are
        // not closed here, because each worker closes its own.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        // The threads are taken out under the lock but joined after it is released: serve() needs
        // the same mutex to finish, so joining while holding it would deadlock.
        workers.swap(m_workers);
    }
    for (auto &w : workers)
        w.join();
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://") + hostPort();
}

QString TestHttpServer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString TestHttpServer::url(const QString &pathAndQuery) const
{
    return baseUrl() + pathAndQuery;
}

void TestHttpServer::setReply(const QByteArray &pathOrTarget, const TestHttpReply &reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[pathOrTarget] = reply;
}

void TestHttpServer::setHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

QList<TestHttpRequest> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int TestHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

QList<TestHttpRequest> TestHttpServer::requests(const QByteArray &path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<TestHttpRequest> matching;
    for (const TestHttpRequest &r : m_requests) {
        if (r.path == path)
            matching.append(r);
    }
    return matching;
}

int TestHttpServer::requestCount(const QByteArray &path) const
{
    // Takes no lock here, because requests() takes it and a std::mutex must not be locked twice by
    // one thread.
    return requests(path).size();
}

void TestHttpServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool TestHttpServer::waitForRequests(int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns at once when enough requests are recorded already, and false when the time runs out
    // first. The count covers everything since the last clearRequests(), not just what arrives
    // during the wait.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void TestHttpServer::acceptLoop()
{
    while (m_running) {
        pollfd p{m_listenFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Held until the worker is stored: a quick worker needs this mutex to take its descriptor
        // off the list, so it cannot do so before the descriptor is on it. Finished threads stay
        // in m_workers until stop() joins them.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_openFds.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

TestHttpReply TestHttpServer::replyFor(const TestHttpRequest &request)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The full target wins over the bare path: for /a?x=1 a reply set for "/a?x=1" is taken
        // first, then one set for "/a", then the handler.
        auto it = m_replies.find(request.target);
        if (it == m_replies.end())
            it = m_replies.find(request.path);
        if (it != m_replies.end())
            return it->second;
        handler = m_handler;
    }
    // Runs on a copy and without the lock, so a handler may call the server's own methods. Several
    // workers can be in it at the same time, so state it shares needs its own protection.
    return handler(request);
}

void TestHttpServer::streamEndlessBody(int fd)
{
    ++m_endlessStreams;
    const QByteArray piece(64 * 1024, 'x');
    // One chunk in HTTP framing: the size in hexadecimal, here 10000 for 65536 bytes, then the
    // data, each followed by CRLF.
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_running && std::chrono::steady_clock::now() < end) {
        // Waits at most 100 ms for room, so that a stop or the end of the time is seen.
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 100);
        if (ready < 0 || (ready > 0 && (p.revents & (POLLERR | POLLHUP))))
            break;
        if (ready == 0)
            continue;
        if (!sendAll(fd, chunk))
            break;
        // Counts the body bytes only, without the chunk framing.
        m_endlessBytes += piece.size();
    }
    --m_endlessStreams;
}

void TestHttpServer::serve(int fd)
{
    QByteArray buffer;
    int headerEnd = -1;
    // The buffer may end up holding the start of the body as well; that part is carried on in
    // `rest`. If the client closes before the blank line, nothing is recorded or answered.
    while ((headerEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (!readMore(fd, buffer, m_running))
            break;
    }

    if (headerEnd >= 0) {
        TestHttpRequest request;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes. value() gives an empty string for a part missing from the request line.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.version = requestLine.value(2);
        // For /a?x=1 the path is "/a" and the query "x=1"; the target keeps both.
        const int q = request.target.indexOf('?');
        request.path = q < 0 ? request.target : request.target.left(q);
        request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }

        QByteArray rest = buffer.mid(headerEnd + 4);
        const QByteArray transferEncoding = request.header("Transfer-Encoding").toLower();
        bool ok = true;
        // A client that sends this header may hold its body back until it gets the interim reply,
        // so this must come before the body is read.
        if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0)
            ok = sendAll(fd, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
        if (ok && transferEncoding.contains("chunked")) {
            // Decode chunks until the zero-size chunk.
            QByteArray body;
            for (;;) {
                int eol;
                while ((eol = rest.indexOf("\r\n")) < 0 && (ok = readMore(fd, rest, m_running))) {}
                if (!ok)
                    break;
                // The size is hexadecimal: "1a" means 26 bytes. Anything that does not parse ends
                // the decoding, and the request goes on with the chunks read so far.
                const long size = rest.left(eol).trimmed().toLong(&ok, 16);
                if (!ok)
                    break;
                rest.remove(0, eol + 2);
                // The two extra bytes are the CRLF after the data: for a chunk of size 5, 7 bytes
                // must be there before it is cut off.
                while (rest.size() < size + 2 && (ok = readMore(fd, rest, m_running))) {}
                if (!ok)
                    break;
                if (size == 0)
                    break;
                body.append(rest.left(static_cast<int>(size)));
                rest.remove(0, static_cast<int>(size) + 2);
            }
            request.body = body;
        } else if (ok) {
            const int length = request.header("Content-Length").toInt();
            // A missing length reads as 0 and gives an empty body. If the client closes early, the
            // body is what has arrived.
            while (rest.size() < length && readMore(fd, rest, m_running)) {}
            request.body = rest.left(length);
        }

        {
            // Recorded before the reply is chosen and sent, so a client that has its answer can
            // rely on the request being counted. The waiters are notified after the lock is
            // released.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.append(request);
        }
        m_changed.notify_all();

        const TestHttpReply reply = replyFor(request);
        if (reply.noAnswer) {
            // Hold the connection until the client gives up or the server stops.
            QByteArray ignored;
            while (readMore(fd, ignored, m_running)) {}
        } else {
            sleepMs(reply.delayMs, m_running);
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                              + (reply.reason.isEmpty() ? reasonPhrase(reply.status) : reply.reason)
                              + "\r\n";
            for (const auto &h : reply.headers)
                head += h.first + ": " + h.second + "\r\n";
            if (reply.endlessBody)
                head += "Transfer-Encoding: chunked\r\n";
            else if (!reply.omitContentLength && !hasHeaderNamed(reply.headers, "Content-Length"))
                head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            if (!hasHeaderNamed(reply.headers, "Connection"))
                head += "Connection: close\r\n";
            head += "\r\n";
            // The delay above also ends when the server stops, in which case nothing is sent.
            bool sent = m_running && sendAll(fd, head);
            if (sent && reply.endlessBody) {
                streamEndlessBody(fd);
                // The stream has taken the place of the body, so the loop below must send no
                // pieces.
                sent = false;
            }
            int from = 0;
            QList<int> cuts = reply.splitAt;
            std::sort(cuts.begin(), cuts.end());
            // The body's end serves as the last cut. With 10 bytes and splitAt { 7, 3 } the cuts
            // are 3, 7 and 10, giving pieces of 3, 4 and 3 bytes with a pause before the second
            // and the third.
            cuts.append(reply.body.size());
            for (int cut : cuts) {
                // Keeps each cut between the last one and the body's end, so a negative, repeated
                // or too large value gives an empty piece or the rest of the body.
                cut = std::max(from, std::min(cut, static_cast<int>(reply.body.size())));
                if (!sent)
                    break;
                if (cut > from) {
                    if (from > 0)
                        sleepMs(reply.pieceDelayMs, m_running);
                    sent = sendAll(fd, reply.body.constData() + from, static_cast<size_t>(cut - from));
                }
                from = cut;
            }
            ::shutdown(fd, SHUT_WR);
            // Drain until the client closes, so it never sees a reset.
            QByteArray ignored;
            // Bounded, so that a client that keeps its side open cannot hold the worker: it ends
            // after 2 seconds without data or once 1 MiB has come in.
            while (ignored.size() < (1 << 20) && readMore(fd, ignored, m_running, 2000)) {}
        }
    }

    // Taking the descriptor off the list and closing it under one lock keeps stop() from shutting
    // down a number that the system has already given to another file.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openFds.erase(std::remove(m_openFds.begin(), m_openFds.end(), fd), m_openFds.end());
    ::close(fd);
}

} // namespace tevtest
