#pragma once

// Helpers of the log producer tests: a protocol-buffers reader for log groups written
// independently of the encoder, a fake cloud log service on the test HTTP server that checks
// every request, a settable clock and standard-output capture.

#include "OutputCapture.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace varlotest {

using Pair = std::pair<std::string, std::string>;

// Key/value pairs as the pointer and length arrays the library takes.
struct PairArrays
{
    explicit PairArrays(const std::vector<Pair> &pairs);
    int32_t count() const { return static_cast<int32_t>(keys.size()); }

    std::vector<const char *> keys, values;
    std::vector<size_t> keyLens, valueLens;
};

struct ProtoLog
{
    uint64_t time = 0;
    int timeBytes = 0;
    std::vector<Pair> contents;
};

struct ProtoGroup
{
    std::vector<ProtoLog> logs;
    std::optional<std::string> topic;
    std::optional<std::string> source;
    std::vector<Pair> tags;
    std::vector<int> fieldOrder; // field numbers in the order they occur

    std::string tag(const std::string &key) const;
};

// Decodes a serialised log group; false (with a reason) on anything malformed.
bool parseLogGroup(const std::string &bytes, ProtoGroup &group, std::string *error = nullptr);

std::string hexUpper(const unsigned char *bytes, size_t n);
std::string md5Hex(const std::string &bytes);
std::string hmacSha1Base64(const std::string &key, const std::string &text);

// Seconds since 1970 for the library's clock; tests move it by hand.
class FakeClock
{
public:
    static void install(int64_t start);
    static void uninstall();
    static void set(int64_t now);
    static void advance(int64_t seconds);
    static int64_t now();
};

// Everything written to standard output (file descriptor 1) between start and stop.
class StdoutCapture : public tevtest::OutputCapture
{
public:
    StdoutCapture() : OutputCapture(STDOUT_FILENO) { }
};

// Cloud log service on 127.0.0.1: verifies each write request (URL, header order, Content-MD5,
// Content-Length, raw size, LZ4 body, host, signature) and answers by script.
class FakeLogService
{
public:
    struct Received
    {
        tevtest::TestHttpRequest request;
        std::string rawBody; // decompressed when LZ4
        ProtoGroup group;
        bool parsed = false;
    };

    FakeLogService(std::string project, std::string accessId, std::string accessKey);
    // Stops the server first: its workers write the records under the mutex below.
    ~FakeLogService();
    FakeLogService(const FakeLogService &) = delete;
    FakeLogService &operator=(const FakeLogService &) = delete;

    bool start();
    std::string endpoint() const; // "localhost:<port>"
    std::string project() const { return m_project; }

    // Reply to the request with the given index (0-based, counted from this call); the default
    // answers 200 with a request id.
    void setScript(std::function<tevtest::TestHttpReply(int index)> script);
    void setReplies(QList<tevtest::TestHttpReply> replies); // the last one repeats

    static tevtest::TestHttpReply ok(const QByteArray &requestId = "REQ-1");
    static tevtest::TestHttpReply status(int status, const QByteArray &body, bool withRequestId);

    std::vector<Received> received() const;
    int requestCount() const;
    size_t logCount() const;
    QStringList problems() const;
    bool waitForRequests(int count, int timeoutMs = 5000) const;

    tevtest::TestHttpServer &server() { return m_server; }

private:
    tevtest::TestHttpReply handle(const tevtest::TestHttpRequest &request);
    void check(const tevtest::TestHttpRequest &request, Received &out, QStringList &problems);

    std::string m_project;
    std::string m_accessId;
    std::string m_accessKey;
    tevtest::TestHttpServer m_server;
    mutable std::mutex m_mutex;
    std::function<tevtest::TestHttpReply(int)> m_script;
    std::vector<Received> m_received;
    QStringList m_problems;
    int m_index = 0;
};

// Polls until the predicate holds or the time is up.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

// The program's log service settings for the object's lifetime, with no installation settings
// file behind them; an empty text is a setting given as empty.
class LogServiceSettings
{
public:
    LogServiceSettings(const std::string &endpoint, const std::string &project,
                       const std::string &accessId, const std::string &accessKey);

private:
    std::vector<std::unique_ptr<tevtest::ScopedEnv>> m_env;
};

} // namespace varlotest
