// The signed write request against a fake cloud log service on 127.0.0.1.

#include "VarloLogTestSupport.h"

#include "PCurlLibrary.h"
#include "log_api.h"
#include "log_builder.h"
#include "log_producer_client.h"

#include <gtest/gtest.h>

#include <string>

using namespace varlotest;
using tevtest::TestHttpReply;

namespace {

const char kAccessId[] = "LTAI0123456789ab";
const char kAccessKey[] = "SecretKey0123456789abcdefghijk";

class LogRequest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(log_producer_env_init(), LOG_PRODUCER_OK);
        ASSERT_TRUE(service.start());
        endpoint = service.endpoint();
    }

    // A serialised group of a few logs, LZ4 or plain.
    static lz4_log_buf *makeBuffer(bool lz4)
    {
        log_group *group = log_group_create();
        for (int i = 0; i < 20; ++i) {
            const std::string value = "value " + std::to_string(i);
            const char *keys[] = { "event", "seq" };
            const char *values[] = { "open", value.c_str() };
            const size_t keyLens[] = { 5, 3 };
            const size_t valueLens[] = { 4, value.size() };
            add_log_full(group, 1700000000, 2, keys, keyLens, values, valueLens);
        }
        add_source(group, "undefined", 9);
        lz4_log_buf *buf = lz4 ? serialize_to_proto_buf_with_malloc_lz4(group)
                               : serialize_to_proto_buf_with_malloc_no_lz4(group);
        log_group_destroy(group);
        return buf;
    }

    post_log_result *post(lz4_log_buf *buf, const char *token, int compressType, int timeoutSec = 5)
    {
        log_post_option option{ nullptr, 2, timeoutSec, compressType };
        return post_logs_from_lz4buf(endpoint.c_str(), kAccessId, kAccessKey, token, "proj",
                                     "verbose", buf, &option);
    }

    FakeLogService service{ "proj", kAccessId, kAccessKey };
    std::string endpoint;
};

} // namespace

TEST_F(LogRequest, Lz4WithoutTokenIsSignedAndComplete)
{
    lz4_log_buf *buf = makeBuffer(true);
    post_log_result *result = post(buf, nullptr, 1);
    EXPECT_EQ(result->status_code, 200);
    ASSERT_NE(result->request_id, nullptr);
    EXPECT_EQ(std::string(result->request_id), "x-log-requestid: REQ-1\r\n");

    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().join("\n").toStdString();
    const auto received = service.received()[0];
    EXPECT_EQ(received.request.target, "/logstores/verbose/shards/lb");
    EXPECT_EQ(received.request.header("x-log-bodyrawsize").toULongLong(), buf->raw_length);
    EXPECT_FALSE(received.request.hasHeader("x-wyn-security-token"));
    ASSERT_TRUE(received.parsed);
    EXPECT_EQ(received.group.logs.size(), 20u);
    EXPECT_EQ(received.group.logs[3].contents[1].second, "value 3");

    int ownHeaders = 0;
    for (const auto &h : received.request.headers) {
        static const QList<QByteArray> names
            = { "Content-Type", "x-log-apiversion", "x-log-compresstype", "x-log-signaturemethod",
                "Date",         "Content-MD5",      "Content-Length",     "x-log-bodyrawsize",
                "Host",         "Authorization" };
        ownHeaders += names.contains(h.first);
    }
    EXPECT_EQ(ownHeaders, 10);
    post_log_result_destroy(result);
    free_lz4_log_buf(buf);
}

TEST_F(LogRequest, TokenAndPlainBody)
{
    lz4_log_buf *buf = makeBuffer(false);
    post_log_result *result = post(buf, "sts-token-1", 0);
    EXPECT_EQ(result->status_code, 200);
    ASSERT_EQ(service.requestCount(), 1);
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().join("\n").toStdString();
    const auto received = service.received()[0];
    EXPECT_FALSE(received.request.hasHeader("x-log-compresstype"));
    EXPECT_EQ(received.request.header("x-wyn-security-token"), "sts-token-1");
    EXPECT_EQ(received.request.header("x-log-bodyrawsize").toULongLong(), buf->length);
    // The token header directly follows the API version.
    int api = -1, token = -1;
    for (int i = 0; i < received.request.headers.size(); ++i) {
        if (received.request.headers[i].first == "x-log-apiversion")
            api = i;
        if (received.request.headers[i].first == "x-wyn-security-token")
            token = i;
    }
    EXPECT_EQ(token, api + 1);
    EXPECT_EQ(received.group.logs.size(), 20u);
    post_log_result_destroy(result);
    free_lz4_log_buf(buf);
}

TEST_F(LogRequest, AnswerCapture)
{
    struct Case
    {
        const char *name;
        TestHttpReply reply;
        int status;
        const char *requestId; // nullptr: absent
        std::string message;
    };
    TestHttpReply twoIds = FakeLogService::ok("first");
    twoIds.headers.append(qMakePair(QByteArray("x-log-other"), QByteArray("second")));
    TestHttpReply noId = TestHttpReply::text(200, "");
    TestHttpReply split
        = FakeLogService::status(400, R"({"errorCode":"RequestTimeExpired"})", true);
    split.splitAt = { 18 };
    TestHttpReply huge = FakeLogService::status(500, QByteArray(100000, 'h'), false);
    const std::vector<Case> cases = {
        { "two x-log- lines keep the second", twoIds, 200, "x-log-other: second\r\n", "" },
        { "no x-log- line", noId, 200, nullptr, "" },
        { "body in two pieces kept whole", split, 400, "x-log-requestid: REQ-ERR\r\n",
          R"({"errorCode":"RequestTimeExpired"})" },
        { "long body capped", huge, 500, nullptr, std::string(LOG_MAX_ANSWER_BODY, 'h') },
        { "not found", FakeLogService::status(404, "no such logstore", true), 404,
          "x-log-requestid: REQ-ERR\r\n", "no such logstore" },
    };
    lz4_log_buf *buf = makeBuffer(true);
    for (const auto &c : cases) {
        service.setReplies({ c.reply });
        post_log_result *result = post(buf, nullptr, 1);
        EXPECT_EQ(result->status_code, c.status) << c.name;
        if (c.requestId == nullptr)
            EXPECT_EQ(result->request_id, nullptr) << c.name;
        else
            EXPECT_EQ(std::string(result->request_id ? result->request_id : "(none)"), c.requestId)
                << c.name;
        const std::string message = result->error_message
            ? std::string(result->error_message, sdslen(result->error_message))
            : std::string();
        EXPECT_EQ(message, c.message) << c.name;
        post_log_result_destroy(result);
    }
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().join("\n").toStdString();
    free_lz4_log_buf(buf);
}

TEST_F(LogRequest, TransportFailures)
{
    lz4_log_buf *buf = makeBuffer(true);

    TestHttpReply silent;
    silent.noAnswer = true;
    service.setReplies({ silent });
    post_log_result *result = post(buf, nullptr, 1, 1);
    EXPECT_EQ(result->status_code, -static_cast<int>(CURLE_OPERATION_TIMEDOUT));
    ASSERT_NE(result->error_message, nullptr);
    EXPECT_STREQ(result->error_message, pcurl::easy_strerror(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(result->request_id, nullptr);
    post_log_result_destroy(result);

    service.server().stop();
    result = post(buf, nullptr, 1);
    EXPECT_EQ(result->status_code, -static_cast<int>(CURLE_COULDNT_CONNECT));
    EXPECT_STREQ(result->error_message, pcurl::easy_strerror(CURLE_COULDNT_CONNECT));
    post_log_result_destroy(result);
    free_lz4_log_buf(buf);
}
