/*
 * Gives the log tests an independent reading of what the producer sends. A request goes from the
 * test server's handler to handle, where check compares the headers, recomputes the signature,
 * unpacks the body and passes it to parseLogGroup. The outcome is stored under the service's mutex
 * before the scripted reply is returned, and tests poll for it through getters that take the same
 * mutex. Problems are collected as text instead of failing on the spot, so a test has to look at
 * problems() itself. The fake clock is separate global state with its own mutex, which the library
 * reads through a callback.
 */
#include "VarloLogTestSupport.h"

#include "log_define.h"

#include <lz4.h>
#include <mbedtls/base64.h>
#include <mbedtls/md.h>
#include <mbedtls/md5.h>

#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace varlotest {

namespace {

// Reads a base-128 number, lowest seven bits first, where a set top bit means another byte
// follows. The bytes AC 02 give 0x2C + (2 << 7) = 300 with a length of 2. Fails when the input
// ends early or a tenth byte still asks for more; pos has moved by then, so callers give up
// instead of retrying.
bool readVarint(const std::string &b, size_t &pos, uint64_t &value, int *bytes = nullptr)
{
    value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= b.size())
            return false;
        const uint8_t c = static_cast<uint8_t>(b[pos++]);
        // Widened before the shift, which reaches 63 for the tenth byte and would overflow an int.
        value |= static_cast<uint64_t>(c & 0x7f) << (7 * i);
        if ((c & 0x80) == 0) {
            if (bytes)
                *bytes = i + 1;
            return true;
        }
    }
    return false;
}

bool readDelimited(const std::string &b, size_t &pos, std::string &out)
{
    uint64_t len = 0;
    // Compares len with what is left instead of testing pos + len, which could wrap for a huge
    // length. The subtraction cannot go below zero because pos never passes the end.
    if (!readVarint(b, pos, len) || len > b.size() - pos)
        return false;
    out = b.substr(pos, len);
    pos += len;
    return true;
}

// Key (field 1) and value (field 2) of a content pair or a tag.
bool parsePair(const std::string &b, Pair &pair)
{
    size_t pos = 0;
    bool haveKey = false, haveValue = false;
    while (pos < b.size()) {
        const uint8_t key = static_cast<uint8_t>(b[pos++]);
        std::string text;
        // A key byte is the field number times 8 plus the wire type, so 0x0A is field 1 and 0x12
        // is field 2, both length-delimited. If the text does not fit, the condition is false and
        // control ends in the rejecting branch.
        if (key == 0x0A && readDelimited(b, pos, text)) {
            pair.first = text;
            haveKey = true;
        } else if (key == 0x12 && readDelimited(b, pos, text)) {
            pair.second = text;
            haveValue = true;
        } else {
            return false;
        }
    }
    // Flags are used because an empty text is a valid key or value and must not count as missing.
    return haveKey && haveValue;
}

// Accepts a log without pairs but not one without a time. Key 0x08 is field 1 as a varint, and its
// encoded length is kept in timeBytes next to the value. Pairs are appended in the order they
// occur.
bool parseLog(const std::string &b, ProtoLog &log)
{
    size_t pos = 0;
    bool haveTime = false;
    while (pos < b.size()) {
        const uint8_t key = static_cast<uint8_t>(b[pos++]);
        if (key == 0x08) {
            if (!readVarint(b, pos, log.time, &log.timeBytes))
                return false;
            haveTime = true;
        } else if (key == 0x12) {
            std::string body;
            Pair pair;
            if (!readDelimited(b, pos, body) || !parsePair(body, pair))
                return false;
            log.contents.push_back(pair);
        } else {
            return false;
        }
    }
    return haveTime;
}

int64_t g_fakeNow = 0;
// Guards g_fakeNow, which a test can move while another thread reads it through fakeClock.
std::mutex g_clockMutex;

int64_t fakeClock()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    return g_fakeNow;
}

} // namespace

// Stores pointers into the caller's strings, not copies, so the pairs must outlive this object and
// stay unchanged. Passing a temporary vector is fine only if the object is used within the same
// full expression.
PairArrays::PairArrays(const std::vector<Pair> &pairs)
{
    for (const auto &p : pairs) {
        keys.push_back(p.first.data());
        keyLens.push_back(p.first.size());
        values.push_back(p.second.data());
        valueLens.push_back(p.second.size());
    }
}

// Returns the first match. A missing key gives the same empty result as a tag whose value is
// empty; search tags directly to tell them apart.
std::string ProtoGroup::tag(const std::string &key) const
{
    for (const auto &t : tags) {
        if (t.first == key)
            return t.second;
    }
    return {};
}

// Adds to the group without clearing it, so pass a fresh one. On failure, the fields decoded so
// far stay in it. Empty input is a valid group with no logs.
bool parseLogGroup(const std::string &bytes, ProtoGroup &group, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error)
            *error = why;
        return false;
    };
    size_t pos = 0;
    while (pos < bytes.size()) {
        const uint8_t key = static_cast<uint8_t>(bytes[pos++]);
        // The low three bits are the wire type and the rest is the field number: 0x32 gives type 2
        // and field 6, a tag.
        if ((key & 7) != 2)
            return fail("unexpected wire type");
        const int field = key >> 3;
        std::string body;
        if (!readDelimited(bytes, pos, body))
            return fail("field does not fit");
        // Recorded for repeated fields too, so the order check sees each occurrence even though a
        // second topic or source replaces the first.
        group.fieldOrder.push_back(field);
        switch (field) {
        case 1: {
            ProtoLog log;
            if (!parseLog(body, log))
                return fail("bad log");
            group.logs.push_back(log);
            break;
        }
        case 3:
            group.topic = body;
            break;
        case 4:
            group.source = body;
            break;
        case 6: {
            Pair pair;
            if (!parsePair(body, pair))
                return fail("bad tag");
            group.tags.push_back(pair);
            break;
        }
        default:
            return fail("unexpected field");
        }
    }
    return true;
}

// High half of the byte first, so 0xAF becomes "AF". The case matters, since Content-MD5 is
// compared with this text exactly.
std::string hexUpper(const unsigned char *bytes, size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string md5Hex(const std::string &bytes)
{
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), digest);
    return hexUpper(digest, 16);
}

std::string hmacSha1Base64(const std::string &key, const std::string &text)
{
    unsigned char digest[20];
    mbedtls_md_hmac(mbedtls_md_info_from_type(MBEDTLS_MD_SHA1),
                    reinterpret_cast<const unsigned char *>(key.data()), key.size(),
                    reinterpret_cast<const unsigned char *>(text.data()), text.size(), digest);
    // A 20-byte digest takes 28 base64 characters and a terminator, which fits; n does not count
    // the terminator.
    unsigned char out[64];
    size_t n = 0;
    mbedtls_base64_encode(out, sizeof out, &n, digest, sizeof digest);
    return std::string(reinterpret_cast<char *>(out), n);
}

// The start time is set before the library is switched over, so its first read cannot see a value
// left by an earlier test.
void FakeClock::install(int64_t start)
{
    set(start);
    log_set_clock(fakeClock);
}

void FakeClock::uninstall()
{
    log_set_clock(nullptr);
}

void FakeClock::set(int64_t now)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_fakeNow = now;
}

void FakeClock::advance(int64_t seconds)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_fakeNow += seconds;
}

int64_t FakeClock::now()
{
    return fakeClock();
}

FakeLogService::FakeLogService(std::string project, std::string accessId, std::string accessKey)
    : m_project(std::move(project)), m_accessId(std::move(accessId)),
      m_accessKey(std::move(accessKey))
{
    m_script = [](int) { return ok(); };
    // The handler captures this, which ties the server to this very object and is why the class
    // cannot be copied.
    m_server.setHandler([this](const tevtest::TestHttpRequest &r) { return handle(r); });
}

FakeLogService::~FakeLogService()
{
    m_server.stop();
}

bool FakeLogService::start()
{
    return m_server.start();
}

// A host name is needed because the project goes in front of it, as in proj.localhost:8080, which
// a numeric address would not allow.
std::string FakeLogService::endpoint() const
{
    return "localhost:" + std::to_string(m_server.port());
}

// Only the reply index starts again from 0. Requests and problems already recorded stay, so
// requestCount() keeps counting from before.
void FakeLogService::setScript(std::function<tevtest::TestHttpReply(int)> script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script = std::move(script);
    m_index = 0;
}

void FakeLogService::setReplies(QList<tevtest::TestHttpReply> replies)
{
    // The list must not be empty, because last() is evaluated on each call. With two replies,
    // indexes 0 and 1 pick them in turn and index 5 gets the second again.
    setScript([replies](int index) { return replies.value(index, replies.last()); });
}

tevtest::TestHttpReply FakeLogService::ok(const QByteArray &requestId)
{
    tevtest::TestHttpReply reply;
    reply.status = 200;
    reply.headers.append(qMakePair(QByteArray("x-log-requestid"), requestId));
    return reply;
}

tevtest::TestHttpReply FakeLogService::status(int status, const QByteArray &body,
                                              bool withRequestId)
{
    tevtest::TestHttpReply reply = tevtest::TestHttpReply::text(status, body, "application/json");
    if (withRequestId)
        reply.headers.append(qMakePair(QByteArray("x-log-requestid"), QByteArray("REQ-ERR")));
    return reply;
}

// Returns a copy, so a test can go through it while further requests are being recorded.
std::vector<FakeLogService::Received> FakeLogService::received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

int FakeLogService::requestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_received.size());
}

// Counts the logs of each recorded request whatever the reply was, so logs sent again after an
// error reply are counted again.
size_t FakeLogService::logCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto &r : m_received)
        n += r.group.logs.size();
    return n;
}

QStringList FakeLogService::problems() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_problems;
}

bool FakeLogService::waitForRequests(int count, int timeoutMs) const
{
    return waitUntil([&] { return requestCount() >= count; }, timeoutMs);
}

tevtest::TestHttpReply FakeLogService::handle(const tevtest::TestHttpRequest &request)
{
    Received received;
    QStringList problems;
    // Done before taking the lock: it fills locals and reads only members fixed at construction,
    // so tests polling the getters are not held up by it.
    check(request, received, problems);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_problems += problems;
    m_received.push_back(received);
    // The script runs with the mutex held, so it must not call this object's locking getters or
    // setScript, which would deadlock.
    return m_script(m_index++);
}

// Carries on after a mismatch, so one request can report several problems.
void FakeLogService::check(const tevtest::TestHttpRequest &request, Received &out,
                           QStringList &problems)
{
    out.request = request;
    auto problem = [&](const QString &text) { problems << text; };
    if (request.method != "POST")
        problem("method " + request.method);
    static const QRegularExpression pathPattern("^/logstores/([^/]+)/shards/lb$");
    const auto pathMatch = pathPattern.match(QString::fromLatin1(request.target));
    if (!pathMatch.hasMatch())
        problem("target " + request.target);
    const QByteArray logstore = pathMatch.captured(1).toLatin1();

    // The two optional headers are taken from the request itself; when present, they must also
    // appear in the right place and in the signed text.
    const bool lz4 = request.hasHeader("x-log-compresstype");
    const bool token = request.hasHeader("x-wyn-security-token");
    QList<QByteArray> expected = { "Content-Type", "x-log-apiversion" };
    if (lz4)
        expected << "x-log-compresstype";
    if (token)
        expected << "x-wyn-security-token";
    // libcurl writes a given Host line where its own would go, first; the rest keep the order
    // of the header list.
    expected << "x-log-signaturemethod"
             << "Date"
             << "Content-MD5"
             << "Content-Length"
             << "x-log-bodyrawsize"
             << "Authorization";
    QList<QByteArray> own;
    for (const auto &h : request.headers) {
        // Other x- headers are kept as well, so an unexpected one breaks the comparison below,
        // while lines such as User-Agent are left out of the order check.
        if (expected.contains(h.first) || h.first.toLower().startsWith("x-"))
            own << h.first;
    }
    if (request.headers.isEmpty() || request.headers.first().first != "Host")
        problem("Host is not the first header line");
    if (own != expected)
        problem("header order " + own.join(',') + " expected " + expected.join(','));

    auto expectValue = [&](const QByteArray &name, const QByteArray &value) {
        if (request.header(name) != value)
            problem(name + " is '" + request.header(name) + "' expected '" + value + "'");
    };
    expectValue("Content-Type", "application/x-protobuf");
    expectValue("x-log-apiversion", "0.6.0");
    expectValue("x-log-signaturemethod", "hmac-sha1");
    if (lz4)
        expectValue("x-log-compresstype", "lz4");
    expectValue("User-Agent", "log-c-lite_0.1.0");
    const std::string body = request.body.toStdString();
    const std::string md5 = md5Hex(body);
    expectValue("Content-MD5", QByteArray::fromStdString(md5));
    expectValue("Content-Length", QByteArray::number(static_cast<qulonglong>(body.size())));
    expectValue("Host", QByteArray::fromStdString(m_project + "." + endpoint()));

    const QByteArray date = request.header("Date");
    static const QRegularExpression datePattern(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
        "\\d{4} \\d\\d:\\d\\d:\\d\\d GMT$");
    // Checks only the form of the date, not that it agrees with any clock.
    if (!datePattern.match(QString::fromLatin1(date)).hasMatch())
        problem("date " + date);

    bool rawOk = false;
    const qulonglong rawSize = request.header("x-log-bodyrawsize").toULongLong(&rawOk);
    if (!rawOk)
        problem("raw size " + request.header("x-log-bodyrawsize"));

    // Rebuilds the text the client signed, in which line order counts: the token line, if any,
    // precedes the x-log- lines, and the resource path ends it without a line break. Body changes
    // are covered through the MD5.
    std::string canonical
        = "POST\n" + md5 + "\napplication/x-protobuf\n" + date.toStdString() + "\n";
    if (token)
        canonical += "x-wyn-security-token:" + request.header("x-wyn-security-token").toStdString()
            + "\n";
    canonical += "x-log-apiversion:0.6.0\nx-log-bodyrawsize:" + std::to_string(rawSize) + "\n";
    if (lz4)
        canonical += "x-log-compresstype:lz4\n";
    canonical
        += "x-log-signaturemethod:hmac-sha1\n/logstores/" + logstore.toStdString() + "/shards/lb";
    const std::string authorization
        = "LOG " + m_accessId + ":" + hmacSha1Base64(m_accessKey, canonical);
    expectValue("Authorization", QByteArray::fromStdString(authorization));

    if (lz4) {
        std::string raw(rawSize, '\0');
        // The output is limited to rawSize bytes and malformed input gives a negative result, so
        // both a bad block and a wrong raw size show up as n differing from rawSize.
        const int n = LZ4_decompress_safe(body.data(), &raw[0], static_cast<int>(body.size()),
                                          static_cast<int>(rawSize));
        if (n != static_cast<int>(rawSize))
            problem(QString("LZ4 body gives %1 bytes, raw size %2").arg(n).arg(rawSize));
        out.rawBody = raw;
    } else {
        if (rawSize != body.size())
            problem("plain body with raw size " + QString::number(rawSize));
        // Decoding below goes ahead even after a size mismatch, so the group's own error is
        // reported too.
        out.rawBody = body;
    }
    std::string error;
    out.parsed = parseLogGroup(out.rawBody, out.group, &error);
    if (!out.parsed)
        problem("group: " + QString::fromStdString(error));
}

// The predicate is tested before the deadline, so even a zero timeout tries it once. Uses the
// steady clock, which neither FakeClock nor a change of system time affects.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

LogServiceSettings::LogServiceSettings(const std::string &endpoint, const std::string &project,
                                       const std::string &accessId, const std::string &accessKey)
{
    const std::pair<const char *, std::string> settings[] = {
        { "TEV_SETTINGS_FILE", "/nonexistent/install.ini" },
        { "TEV_LOGSERVICE_ENDPOINT", endpoint },
        { "TEV_LOGSERVICE_PROJECT", project },
        { "TEV_LOGSERVICE_ACCESSKEYID", accessId },
        { "TEV_LOGSERVICE_ACCESSKEYSECRET", accessKey },
    };
    // Each guard is held by pointer, so it stays at one address while the vector grows.
    for (const auto &s : settings)
        m_env.push_back(
            std::make_unique<tevtest::ScopedEnv>(s.first, QByteArray::fromStdString(s.second)));
}

} // namespace varlotest
