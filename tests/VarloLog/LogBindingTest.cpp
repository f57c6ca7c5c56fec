// The program's producer: settings from the installation, posts, the printed send results.

#include "VarloLogTestSupport.h"

#include "log_producer_binding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace varlotest;
using tevtest::TestHttpReply;

namespace {

const char kAccessId[] = "LTAI0123456789ab";
const char kAccessKey[] = "Zq8SecretValue0123456789abcdef";

// Each test gets a new fixture, and with it a fake service of its own that holds the same project
// and credentials as the settings. Tests create the producer themselves with log_producer_init,
// after SetUp has put the settings, the backoff step and the clock in place.
class Binding : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, but TearDown still runs, so TearDown must cope
    // with a half-prepared fixture.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        setSettings("http://" + service.endpoint(), "proj", kAccessId, kAccessKey);
        // A hundredth of the step that TearDown puts back, so the retry after a refused attempt
        // does not slow the test down.
        log_set_backoff_step_us(1000);
        FakeClock::install(1700000000);
    }

    // The producer goes first, while the test's clock and backoff step still hold. This also
    // cleans up after a test that left early through an ASSERT; after a test that already shut the
    // producer down, the second call finds nothing to do.
    void TearDown() override
    {
        log_producer_deinit();
        log_set_backoff_step_us(100000);
        FakeClock::uninstall();
    }

    void setSettings(const std::string &endpoint, const std::string &project, const std::string &id,
                     const std::string &secret)
    {
        settings.emplace(endpoint, project, id, secret);
    }

    // The pointer and length arrays in a live only until this returns, so the binding cannot rely
    // on them afterwards.
    static int32_t post(const std::vector<Pair> &pairs, int flush)
    {
        const PairArrays a(pairs);
        return log_producer_post_logs_with_len(a.count(), a.keys.data(), a.keyLens.data(),
                                               a.values.data(), a.valueLens.data(), flush);
    }

    // t holds keys and values in turn: c(0) is k1, c(1) is v1, c(30) is k16 and c(31) is v16. The
    // pointers are taken only once t is full, because a growing vector moves its strings and would
    // leave earlier pointers dangling.
    static int32_t post16(const char *prefix)
    {
        std::vector<std::string> t;
        for (int i = 1; i <= 16; ++i) {
            t.push_back(std::string(prefix) + "k" + std::to_string(i));
            t.push_back(std::string(prefix) + "v" + std::to_string(i));
        }
        auto c = [&](int i) { return t[static_cast<size_t>(i)].c_str(); };
        return log_producer_post_logs_16pair(c(0), c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8),
                                             c(9), c(10), c(11), c(12), c(13), c(14), c(15), c(16),
                                             c(17), c(18), c(19), c(20), c(21), c(22), c(23), c(24),
                                             c(25), c(26), c(27), c(28), c(29), c(30), c(31));
    }

    FakeLogService service{ "proj", kAccessId, kAccessKey };
    std::optional<LogServiceSettings> settings;
};

} // namespace

TEST_F(Binding, PostsWithoutProducerAreRefused)
{
    EXPECT_EQ(producer.load(), nullptr);
    EXPECT_EQ(post({ { "k", "v" } }, 1), -1);
    EXPECT_EQ(post16("x"), -1);
    log_producer_deinit(); // nothing to do
    EXPECT_EQ(log_producer_deinit_within(3000), 0);
    EXPECT_EQ(service.requestCount(), 0);
}

// Each case blanks one of the four settings. Init must then print the specific reason as well as
// the general failure line, return -2 and leave no producer. Init runs again in the next round
// without a deinit between, so a failed init must not block a later one.
TEST_F(Binding, MissingSettingsRefuseTheProducer)
{
    struct Case
    {
        const char *name;
        std::string endpoint, project, id, secret;
        const char *diagnostic;
    };
    const std::string endpoint = "http://" + service.endpoint();
    const std::vector<Case> cases = {
        { "no endpoint", "", "proj", kAccessId, kAccessKey,
          "invalid producer config destination params" },
        { "no project", endpoint, "", kAccessId, kAccessKey,
          "invalid producer config destination params" },
        { "no access key id", endpoint, "proj", "", kAccessKey,
          "invalid producer config authority params" },
        { "no access key secret", endpoint, "proj", kAccessId, "",
          "invalid producer config authority params" },
    };
    for (const auto &c : cases) {
        setSettings(c.endpoint, c.project, c.id, c.secret);
        StdoutCapture capture;
        EXPECT_EQ(log_producer_init(), -2) << c.name;
        const std::string out = capture.stop();
        EXPECT_NE(out.find(c.diagnostic), std::string::npos) << c.name << ": " << out;
        EXPECT_NE(out.find("create log producer by config fail \n"), std::string::npos) << c.name;
        EXPECT_EQ(producer.load(), nullptr);
        EXPECT_EQ(post({ { "k", "v" } }, 1), -1);
    }
}

TEST_F(Binding, ShipsRecordsWithTheProgramSettings)
{
    // The replies are used up in order: the first record, the aged group, the refused attempt,
    // then its retry. Three groups therefore make four requests.
    service.setReplies({ FakeLogService::ok(), FakeLogService::ok(),
                         FakeLogService::status(403, "WriteQuotaExceed", true),
                         FakeLogService::ok() });
    StdoutCapture capture;
    ASSERT_EQ(log_producer_init(), 0);
    log_producer *running = producer.load();
    ASSERT_NE(running, nullptr);
    const log_producer_config *config = running->root_client->config;
    EXPECT_STREQ(config->endpoint, service.endpoint().c_str()); // scheme removed
    EXPECT_STREQ(config->logstore, "verbose");
    EXPECT_EQ(config->packet_log_bytes, 4194304);
    EXPECT_EQ(config->packet_log_count, 4096);
    EXPECT_EQ(config->packet_timeout, 3000);
    EXPECT_EQ(config->max_buffer_limit, 67108864);
    EXPECT_EQ(config->send_thread_count, 4);

    // Thirteen fields, as a usage record has them; the caller's bytes may go at once.
    std::vector<Pair> record;
    for (int i = 0; i < 13; ++i)
        record.push_back({ "field" + std::to_string(i), "value " + std::to_string(i) });
    EXPECT_EQ(post(record, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(service.waitForRequests(1));
    // The service has the request before the producer has handled the reply, so arrival alone does
    // not prove that the result was printed.
    ASSERT_TRUE(
        waitUntil([&] { return capture.peek().find("send success") != std::string::npos; }));

    // Sixteen pairs and a log of no pairs join the open group, which closes with age.
    EXPECT_EQ(post16("p"), 0);
    EXPECT_EQ(post({}, 0), LOG_PRODUCER_OK);
    // Neither post asked for a flush, so only age closes this group: 4 seconds against a
    // packet_timeout of 3000 ms. Moving the clock between the two posts could split them over two
    // groups.
    FakeClock::advance(4);
    ASSERT_TRUE(service.waitForRequests(2));

    // A refused attempt is printed as such and retried.
    EXPECT_EQ(post({ { "after", "quota" } }, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(service.waitForRequests(4));
    // Counts the success lines, with each search starting one character past the last hit.
    // Requests 1, 2 and 4 succeed, which makes three.
    ASSERT_TRUE(waitUntil([&] {
        const std::string out = capture.peek();
        size_t n = 0;
        for (size_t at = out.find("send success"); at != std::string::npos;
             at = out.find("send success", at + 1))
            ++n;
        return n >= 3;
    }));

    log_producer_deinit();
    EXPECT_EQ(producer.load(), nullptr);
    EXPECT_EQ(post({ { "k", "v" } }, 1), -1);
    const std::string out = capture.stop();

    const auto received = service.received();
    // The refused attempt is listed too, so the shared checks below also cover the body sent
    // before the retry.
    ASSERT_EQ(received.size(), 4u);
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().join("\n").toStdString();
    for (const auto &r : received) {
        EXPECT_EQ(r.request.target, "/logstores/verbose/shards/lb");
        EXPECT_EQ(r.group.source, std::string("undefined"));
        EXPECT_FALSE(r.group.topic.has_value());
        EXPECT_EQ(r.group.tags.size(), 1u); // the pack id only
    }
    EXPECT_EQ(received[0].group.logs.at(0).contents, record);
    ASSERT_EQ(received[1].group.logs.size(), 2u);
    EXPECT_EQ(received[1].group.logs[0].contents.size(), 16u);
    EXPECT_EQ(received[1].group.logs[0].contents[15], Pair("pk16", "pv16"));
    EXPECT_TRUE(received[1].group.logs[1].contents.empty());

    const size_t success = out.find("send success, config : verbose, result : 0, log bytes : ");
    ASSERT_NE(success, std::string::npos) << out;
    // The search starts at the first success line, so the request id has to follow it.
    EXPECT_NE(out.find("request id : x-log-requestid: REQ-1\r\n \n", success), std::string::npos)
        << out;
    EXPECT_NE(out.find("send fail, config : verbose, result : 5, log bytes : "), std::string::npos)
        << out;
    EXPECT_NE(
        out.find("request id : x-log-requestid: REQ-ERR\r\n, error message : WriteQuotaExceed\n"),
        std::string::npos)
        << out;
    // The search covers everything printed from before init until after shutdown, including the
    // failure report.
    EXPECT_EQ(out.find(kAccessKey), std::string::npos) << "the secret was printed";
}

// The quit's budget: a failed send is retried as while running, and what is still unsent when
// the budget ends is counted.
TEST_F(Binding, DeinitWithinRetriesUntilTheBudgetEndsAndCountsWhatIsLeft)
{
    struct Case
    {
        const char *name;
        int failedPosts; // answered 500 before the service accepts; -1: every post
        bool refusedFirst; // nothing listens until the first attempt has failed
        bool inOpenGroup; // the records still in the open group at quit, else a batch that
                          // already failed once and waits for its retry
        int32_t givenUp;
    };
    const std::vector<Case> cases = {
        { "500 once, records in the open group", 1, false, true, 0 },
        { "500 once, batch waiting for its retry", 1, false, false, 0 },
        { "refused once, batch waiting for its retry", 0, true, false, 0 },
        { "500 always", -1, false, true, 1 },
        { "refused always", 0, true, false, 1 },
    };
    log_set_backoff_step_us(100000); // the real first back-off: one second
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeLogService logService{ "proj", kAccessId, kAccessKey };
        const TestHttpReply fail = FakeLogService::status(500, "InternalServerError", true);
        const int failedPosts = c.failedPosts;
        logService.setScript([=](int index) {
            return failedPosts < 0 || index < failedPosts ? fail : FakeLogService::ok();
        });
        ASSERT_TRUE(logService.start());
        const quint16 port = logService.server().port();
        const bool refusedAlways = c.refusedFirst && c.givenUp > 0;
        if (c.refusedFirst)
            logService.server().stop();
        setSettings("http://" + logService.endpoint(), "proj", kAccessId, kAccessKey);
        StdoutCapture capture;
        ASSERT_EQ(log_producer_init(), 0);

        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(post({ { "marker", "record-" + std::to_string(i) } }, 0), LOG_PRODUCER_OK);
        if (!c.inOpenGroup) {
            ASSERT_EQ(post({ { "marker", "last" } }, 1), LOG_PRODUCER_OK);
            ASSERT_TRUE(
                waitUntil([&] { return capture.peek().find("send fail") != std::string::npos; }));
            if (c.refusedFirst && !refusedAlways) {
                ASSERT_TRUE(logService.server().start(port));
            }
        }

        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(log_producer_deinit_within(3000), c.givenUp);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(3000 + 1000)) << "3 s and the threads' joins";
        EXPECT_EQ(producer.load(), nullptr);
        const std::string out = capture.stop();
        const size_t exits = out.find("result : 10, ");
        const auto received = logService.received();
        EXPECT_TRUE(logService.problems().isEmpty())
            << logService.problems().join("\n").toStdString();
        if (c.givenUp == 0) {
            EXPECT_EQ(exits, std::string::npos) << out;
            ASSERT_FALSE(received.empty());
            const ProtoGroup &delivered = received.back().group;
            ASSERT_GE(delivered.logs.size(), 3u);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(delivered.logs[static_cast<size_t>(i)].contents,
                          std::vector<Pair>({ { "marker", "record-" + std::to_string(i) } }));
            EXPECT_EQ(received.size(), static_cast<size_t>(c.refusedFirst ? 1 : 2));
        } else {
            EXPECT_NE(out.find("producer is being destroyed", exits), std::string::npos) << out;
            EXPECT_GE(took, std::chrono::milliseconds(2000)) << "retried until the budget ended";
            if (!refusedAlways) {
                EXPECT_GE(received.size(), 2u) << "retried within the budget";
            }
        }
    }
}
