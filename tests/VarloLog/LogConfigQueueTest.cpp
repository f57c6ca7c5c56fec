// Producer configuration, queue sizing, the bounded queue and its timed wait.

#include "VarloLogTestSupport.h"

#include "log_multi_thread.h"
#include "log_producer_config.h"
#include "log_producer_manager.h"
#include "log_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace varlotest;

namespace {

// Sets the five text fields and leaves the numbers at their defaults, so a test can spoil one
// thing at a time. The caller owns the result and must destroy it.
log_producer_config *validConfig()
{
    log_producer_config *config = create_log_producer_config();
    log_producer_config_set_endpoint(config, "http://logs.example.test");
    log_producer_config_set_project(config, "proj");
    log_producer_config_set_logstore(config, "verbose");
    log_producer_config_set_access_id(config, "id");
    log_producer_config_set_access_key(config, "key");
    return config;
}

} // namespace

// A new configuration has no texts, no tags and no token lock. It is not usable yet: the validity
// check below refuses one without an endpoint or credentials.
TEST(ProducerConfig, Defaults)
{
    log_producer_config *config = create_log_producer_config();
    EXPECT_EQ(config->endpoint, nullptr);
    EXPECT_EQ(config->access_key, nullptr);
    EXPECT_EQ(config->security_token_lock, nullptr);
    EXPECT_EQ(config->tag_count, 0);
    EXPECT_EQ(config->send_thread_count, 0);
    EXPECT_EQ(config->packet_timeout, 3000);
    EXPECT_EQ(config->packet_log_count, 2048);
    EXPECT_EQ(config->packet_log_bytes, 3145728);
    EXPECT_EQ(config->max_buffer_limit, 67108864);
    EXPECT_EQ(config->connect_timeout_sec, 10);
    EXPECT_EQ(config->send_timeout_sec, 15);
    EXPECT_EQ(config->destroy_flusher_wait_sec, 1);
    EXPECT_EQ(config->destroy_sender_wait_sec, 1);
    EXPECT_EQ(config->compress_type, 1);
    destroy_log_producer_config(config);
}

// Setters drop a bad value silently and keep the last good one. For the send threads, 0 and then 4
// are stored, and -1 afterwards still reads back as 4.
TEST(ProducerConfig, NumericSettersKeepValuesOutOfRange)
{
    // Values are 64 bits wide for the sake of the buffer limit, whose setter receives them uncast.
    // Cut to 32 bits, 1 << 40 would become 0, which is an accepted value, and the range check
    // would go untested.
    struct Case
    {
        const char *name;
        std::function<void(log_producer_config *, int64_t)> set;
        std::function<int32_t(const log_producer_config *)> get;
        std::vector<int64_t> accepted;
        std::vector<int64_t> ignored;
    };
    // Zero is accepted for the thread count, the packet limits, the packet time-out and the buffer
    // limit. The connect and send time-outs and the two shutdown waits need at least 1, and the
    // compress type takes just 0 or 1.
    const std::vector<Case> cases = {
        { "send threads",
          [](auto c, int64_t v) { log_producer_config_set_send_thread_count(c, int32_t(v)); },
          [](auto c) { return c->send_thread_count; },
          { 0, 4 },
          { -1 } },
        { "packet timeout",
          [](auto c, int64_t v) { log_producer_config_set_packet_timeout(c, int32_t(v)); },
          [](auto c) { return c->packet_timeout; },
          { 0, 500 },
          { -1 } },
        { "log count",
          [](auto c, int64_t v) { log_producer_config_set_packet_log_count(c, int32_t(v)); },
          [](auto c) { return c->packet_log_count; },
          { 0, 4096 },
          { -5 } },
        { "log bytes",
          [](auto c, int64_t v) { log_producer_config_set_packet_log_bytes(c, int32_t(v)); },
          [](auto c) { return c->packet_log_bytes; },
          { 0, 4194304 },
          { -1 } },
        { "buffer limit",
          [](auto c, int64_t v) { log_producer_config_set_max_buffer_limit(c, v); },
          [](auto c) { return c->max_buffer_limit; },
          { 0, INT32_MAX },
          { -1, int64_t(INT32_MAX) + 1, int64_t(1) << 40 } },
        { "connect time-out",
          [](auto c, int64_t v) { log_producer_config_set_connect_timeout_sec(c, int32_t(v)); },
          [](auto c) { return c->connect_timeout_sec; },
          { 1, 30 },
          { 0, -1 } },
        { "send time-out",
          [](auto c, int64_t v) { log_producer_config_set_send_timeout_sec(c, int32_t(v)); },
          [](auto c) { return c->send_timeout_sec; },
          { 1, 60 },
          { 0, -3 } },
        { "flusher wait",
          [](auto c, int64_t v) {
              log_producer_config_set_destroy_flusher_wait_sec(c, int32_t(v));
          },
          [](auto c) { return c->destroy_flusher_wait_sec; },
          { 2 },
          { 0, -1 } },
        { "sender wait",
          [](auto c, int64_t v) { log_producer_config_set_destroy_sender_wait_sec(c, int32_t(v)); },
          [](auto c) { return c->destroy_sender_wait_sec; },
          { 3 },
          { 0, -1 } },
        { "compress type",
          [](auto c, int64_t v) { log_producer_config_set_compress_type(c, int32_t(v)); },
          [](auto c) { return c->compress_type; },
          { 0, 1 },
          { 2, -1 } },
    };
    for (const auto &c : cases) {
        log_producer_config *config = create_log_producer_config();
        for (int64_t v : c.accepted) {
            c.set(config, v);
            EXPECT_EQ(c.get(config), v) << c.name;
        }
        // The last accepted value, which each ignored one must leave in place.
        const int32_t kept = c.get(config);
        for (int64_t v : c.ignored) {
            c.set(config, v);
            EXPECT_EQ(c.get(config), kept) << c.name << " " << v;
        }
        c.set(nullptr, 1); // no record: nothing happens
        destroy_log_producer_config(config);
    }
}

TEST(ProducerConfig, TextSetters)
{
    log_producer_config *config = create_log_producer_config();
    // Either scheme is cut off, while a bare host keeps its port. A null endpoint does not clear
    // the field; the former text stays.
    log_producer_config_set_endpoint(config, "https://logs.example.test");
    EXPECT_STREQ(config->endpoint, "logs.example.test");
    log_producer_config_set_endpoint(config, "http://other.test");
    EXPECT_STREQ(config->endpoint, "other.test");
    log_producer_config_set_endpoint(config, "bare.test:8080");
    EXPECT_STREQ(config->endpoint, "bare.test:8080");
    log_producer_config_set_endpoint(config, nullptr);
    EXPECT_STREQ(config->endpoint, "bare.test:8080");

    std::string caller = "proj";
    log_producer_config_set_project(config, caller.c_str());
    // Changing the caller's string after the call shows that the configuration holds its own copy.
    caller[0] = 'X';
    EXPECT_STREQ(config->project, "proj");
    log_producer_config_set_topic(config, "topic");
    log_producer_config_set_source(config, "source");
    log_producer_config_set_net_interface(config, "lo");
    EXPECT_STREQ(config->topic, "topic");
    EXPECT_STREQ(config->source, "source");
    EXPECT_STREQ(config->net_interface, "lo");
    destroy_log_producer_config(config);
}

TEST(ProducerConfig, TagsGrowAndKeepOrder)
{
    log_producer_config *config = create_log_producer_config();
    // A tag needs both a key and a value; with either one null nothing is added.
    log_producer_config_add_tag(config, "k0", nullptr);
    log_producer_config_add_tag(config, nullptr, "v0");
    EXPECT_EQ(config->tag_count, 0);
    // Four tags exactly fill the first capacity of 4. The fifth, below, doubles it to 8, and the
    // loop after that checks that the earlier tags survived the growth in their order.
    for (int i = 1; i <= 4; ++i)
        log_producer_config_add_tag(config, ("k" + std::to_string(i)).c_str(),
                                    ("v" + std::to_string(i)).c_str());
    EXPECT_EQ(config->tag_capacity, 4);
    log_producer_config_add_tag(config, "k5", "v5");
    EXPECT_EQ(config->tag_capacity, 8);
    ASSERT_EQ(config->tag_count, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(config->tags[i].key), "k" + std::to_string(i + 1));
        EXPECT_EQ(std::string(config->tags[i].value), "v" + std::to_string(i + 1));
    }
    destroy_log_producer_config(config);
}

// The getter writes into strings that the caller owns. It takes their addresses because it may
// have to create or move them: id starts as null, while key starts with a longer text that must be
// replaced whole.
TEST(ProducerConfig, SecurityCopies)
{
    log_producer_config *config = validConfig();
    sds id = nullptr;
    sds key = sdsnew("previous text that is long");
    sds token = nullptr;
    log_producer_config_get_security(config, &id, &key, &token);
    EXPECT_STREQ(id, "id");
    EXPECT_STREQ(key, "key");
    EXPECT_EQ(token, nullptr); // no token lock yet: the token is left out

    // Creates the token lock, which a new configuration does not have. The null key means no
    // change, so "key" is still returned below, while the id and the token take their new values.
    log_producer_config_reset_security_token(config, "id2", nullptr, "tok");
    ASSERT_NE(config->security_token_lock, nullptr);
    log_producer_config_get_security(config, &id, &key, &token);
    EXPECT_STREQ(id, "id2");
    EXPECT_STREQ(key, "key");
    EXPECT_STREQ(token, "tok");
    // These are the caller's copies, separate from the texts that destroy_log_producer_config
    // releases.
    sdsfree(id);
    sdsfree(key);
    sdsfree(token);
    destroy_log_producer_config(config);
}

// Each case breaks a single rule of a valid configuration and expects the message for that group
// of fields. A valid one must print nothing at all.
TEST(ProducerConfig, ValidityReportsTheFirstFailingRule)
{
    struct Case
    {
        const char *name;
        std::function<void(log_producer_config *)> spoil;
        const char *message; // nullptr: valid
    };
    // The spoilers write to the fields directly, because the setters would not let the bad values
    // in: a null endpoint and negative numbers are ignored there.
    const std::vector<Case> cases = {
        { "valid", [](log_producer_config *) {}, nullptr },
        { "no endpoint",
          [](auto c) {
              sdsfree(c->endpoint);
              // The freed pointer has to be cleared, or the validity check would read released
              // memory and the destroy call would free it a second time.
              c->endpoint = nullptr;
          },
          "invalid producer config destination params" },
        { "no logstore",
          [](auto c) {
              sdsfree(c->logstore);
              c->logstore = nullptr;
          },
          "invalid producer config destination params" },
        { "no access key",
          [](auto c) {
              sdsfree(c->access_key);
              c->access_key = nullptr;
          },
          "invalid producer config authority params" },
        { "negative limit", [](auto c) { c->max_buffer_limit = -1; },
          "invalid producer config log merge and buffer params" },
        { "negative count", [](auto c) { c->packet_log_count = -1; },
          "invalid producer config log merge and buffer params" },
    };
    for (const auto &c : cases) {
        log_producer_config *config = validConfig();
        c.spoil(config);
        StdoutCapture capture;
        const int valid = log_producer_config_is_valid(config);
        // Capture ends before the checks, so that messages from failing expectations do not mix
        // with the text under test.
        const std::string out = capture.stop();
        EXPECT_EQ(valid, c.message == nullptr ? 1 : 0) << c.name;
        if (c.message) {
            EXPECT_NE(out.find(std::string("[ERROR] [log_producer_config.cpp:")), std::string::npos)
                << out;
            EXPECT_NE(out.find(std::string("] ") + c.message + "\n\n"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "");
        }
        destroy_log_producer_config(config);
    }
    StdoutCapture capture;
    EXPECT_EQ(log_producer_config_is_valid(nullptr), 0);
    EXPECT_NE(capture.stop().find("] invalid producer config\n"), std::string::npos);
    EXPECT_TRUE(is_log_producer_result_ok(LOG_PRODUCER_OK));
    EXPECT_FALSE(is_log_producer_result_ok(LOG_PRODUCER_DROP_ERROR));
}

// The size is limit / (bytes + 1) + 10 in whole numbers, held between 32 and 1024. The program's
// settings give 67108864 / 4194305 = 15, plus 10 is 25, raised to 32. The defaults give 21 + 10 =
// 31, also raised to 32.
TEST(QueueSizing, FormulaInSixtyFourBits)
{
    struct Case
    {
        int64_t limit;
        int32_t bytes;
        int32_t q;
    };
    const std::vector<Case> cases = {
        { 67108864, 4194304, 32 }, // the program's settings
        { 67108864, 3145728, 32 }, // the defaults
        { 67108864, 1000, 1024 }, // 67108864 / 1001 + 10, lowered
        { 1000, 4194304, 32 }, // 0 + 10, raised
        { 20000, 100, 208 }, // 20000 / 101 + 10
        { INT32_MAX, 0, 1024 }, // INT32_MAX + 10 does not fit 32 bits
        { INT32_MAX, INT32_MAX, 32 }, // packet_log_bytes + 1 does not fit 32 bits
    };
    for (const auto &c : cases) {
        log_producer_config *config = create_log_producer_config();
        // The values pass through the real setters, so a case must stay within their accepted
        // ranges; anything else would be dropped and the default measured instead.
        log_producer_config_set_max_buffer_limit(config, c.limit);
        log_producer_config_set_packet_log_bytes(config, c.bytes);
        EXPECT_EQ(log_producer_manager_queue_size(config), c.q) << c.limit << "/" << c.bytes;
        destroy_log_producer_config(config);
    }
}

// The queue holds pointers, not copies, so the checks compare addresses. It returns them in the
// order pushed, whether pop or trypop takes them.
TEST(LogQueue, BoundedFifo)
{
    log_queue *queue = log_queue_create(3);
    ASSERT_NE(queue->lock, nullptr);
    ASSERT_NE(queue->not_empty_cond, nullptr);
    EXPECT_EQ(queue->size, 3);
    int items[5] = { 0, 1, 2, 3, 4 };
    // Twelve items pass through three slots in four rounds. Head and tail keep counting up, so
    // tail reads 3, 6, 9 and then 12, and tail - head is the fill level.
    for (int round = 0; round < 4; ++round) { // wraps around the slots
        EXPECT_EQ(log_queue_size(queue), 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(log_queue_push(queue, &items[i]), 0);
        EXPECT_TRUE(log_queue_isfull(queue));
        // A push to a full queue returns non-zero and does not wait. Size and tail stay as they
        // were, so the refused pointer still belongs to the pusher.
        EXPECT_NE(log_queue_push(queue, &items[3]), 0);
        EXPECT_EQ(log_queue_size(queue), 3);
        EXPECT_EQ(queue->tail - queue->head, 3); // counts, not slot numbers
        EXPECT_EQ(queue->tail, 3 * (round + 1));
        EXPECT_EQ(log_queue_trypop(queue), &items[0]);
        EXPECT_FALSE(log_queue_isfull(queue));
        // An item is already there, so the 30 ms are only an upper limit.
        EXPECT_EQ(log_queue_pop(queue, 30), &items[1]);
        EXPECT_EQ(log_queue_trypop(queue), &items[2]);
        EXPECT_EQ(log_queue_trypop(queue), nullptr);
    }
    log_queue_destroy(queue);
}

TEST(LogQueue, TimedPop)
{
    log_queue *queue = log_queue_create(4);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(log_queue_pop(queue, 30), nullptr);
    const auto waited = std::chrono::steady_clock::now() - start;
    // One millisecond of slack below absorbs rounding; the wide upper limit allows for a busy
    // machine.
    EXPECT_GE(waited, std::chrono::milliseconds(29));
    EXPECT_LT(waited, std::chrono::seconds(2));

    // A push from another thread wakes a long wait at once.
    int item = 7;
    std::thread pusher([&] {
        // The delay gives the main thread time to start waiting. Should the push come first after
        // all, the pop finds the item and the test still holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log_queue_push(queue, &item);
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(log_queue_pop(queue, 10000), &item);
    // Far below the 10000 ms asked for, so the push must have ended the wait, not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The pusher may still be inside log_queue_push when the pop returns, so it has to finish
    // before the queue is destroyed.
    pusher.join();
    log_queue_destroy(queue);
}

// Whole seconds go to tv_sec and the rest to tv_nsec, with a carry once that reaches 1000000000.
// From 5 s and 600000000 ns, 1500 ms gives 6 s and 1100000000 ns, which becomes 7 s and 100000000
// ns.
TEST(TimedWait, DeadlineCarriesIntoSeconds)
{
    struct Case
    {
        timespec now;
        int64_t ms;
        timespec deadline;
    };
    // The first case lands on exactly 1000000000 ns, which must already carry. In the third,
    // adding whole seconds leaves the nanoseconds at their highest legal value.
    const std::vector<Case> cases = {
        { { 5, 999000000 }, 1, { 6, 0 } },
        { { 5, 0 }, 1000, { 6, 0 } },
        { { 5, 999999999 }, 1000, { 6, 999999999 } },
        { { 5, 600000000 }, 1500, { 7, 100000000 } },
        { { 5, 100 }, 30, { 5, 30000100 } },
    };
    for (const auto &c : cases) {
        const timespec d = log_cond_deadline(c.now, c.ms);
        EXPECT_EQ(d.tv_sec, c.deadline.tv_sec) << c.now.tv_nsec << "+" << c.ms;
        EXPECT_EQ(d.tv_nsec, c.deadline.tv_nsec) << c.now.tv_nsec << "+" << c.ms;
        // A timed condition wait rejects a deadline whose nanoseconds reach a full second.
        EXPECT_LT(d.tv_nsec, 1000000000);
    }

    // The wait runs on the monotonic clock: it times out after about the given time.
    CRITICALSECTION cs = CreateCriticalSection();
    COND cond = CreateCond();
    // A condition wait needs its mutex held on entry and holds it again on return, also after a
    // time-out; hence the CS_LEAVE further down.
    CS_ENTER(cs);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(COND_WAIT_TIME(cond, cs, 20), ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
    CS_LEAVE(cs);
    DeleteCond(cond);
    ReleaseCriticalSection(cs);
}
