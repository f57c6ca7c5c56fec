// Producer, manager, flusher and senders against a fake cloud log service on 127.0.0.1.

#include "VarloLogTestSupport.h"

#include "log_producer_client.h"
#include "log_producer_manager.h"
#include "log_producer_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace varlotest;
using tevtest::TestHttpReply;

namespace {

const char kAccessId[] = "LTAI0123456789ab";
const char kAccessKey[] = "SecretKey0123456789abcdefghijk";
// Fake-clock start in seconds. Expected log times are written as offsets from it, so kT0 + 100
// means the clock moved 100 s.
const int64_t kT0 = 1700000000;

// One send-done callback, with its texts copied into strings so that they can be checked after the
// callback has returned. The -1 default stands for no result recorded.
struct Call
{
    std::string logstore;
    int result = -1;
    size_t rawBytes = 0;
    size_t bodyBytes = 0;
    bool hasRequestId = false;
    std::string message;
    int idle = 0;
};

// Records every send-done call; onCall runs inside the callback.
struct Recorder
{
    // Guards calls and onCall, because callbacks arrive on producer threads while the test thread
    // polls. Tests that touch calls directly do so only when no callback can be running.
    std::mutex mutex;
    std::vector<Call> calls;
    // Runs on the thread that reports the result, before the producer goes on to its next attempt.
    // Tests use it to move the fake clock between attempts. Set it before create() starts the
    // threads.
    std::function<void(const Call &)> onCall;

    std::vector<int> results()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (const auto &c : calls)
            out.push_back(c.result);
        return out;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

// Send-done callback given to each producer; user_param is the fixture's Recorder, which must
// therefore outlive the producer. A null name or message becomes an empty string, while a null
// request id is kept as a flag because its absence is itself checked.
int recordCall(const char *config_name, log_producer_result result, size_t log_bytes,
               size_t compressed_bytes, const char *req_id, const char *error_message, int32_t idle,
               void *user_param)
{
    Recorder *recorder = static_cast<Recorder *>(user_param);
    Call call;
    call.logstore = config_name ? config_name : "";
    call.result = result;
    call.rawBytes = log_bytes;
    call.bodyBytes = compressed_bytes;
    call.hasRequestId = req_id != nullptr;
    call.message = error_message ? error_message : "";
    call.idle = idle;
    // The hook is copied under the lock but called after it is released. The mutex is not
    // recursive, so a hook that asked for count() or results() would otherwise block on itself.
    std::function<void(const Call &)> hook;
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->calls.push_back(call);
        hook = recorder->onCall;
    }
    if (hook)
        hook(call);
    return 0;
}

// Reaches into the producer's internals, so that tests can read or set counters and queues that
// the client interface does not offer.
log_producer_manager *managerOf(log_producer *producer)
{
    return producer->root_client->private_data;
}

class Producer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(log_producer_env_init(), LOG_PRODUCER_OK);
        ASSERT_TRUE(service.start());
        // With this step a reported back-off of 1000 ms, ten steps, lasts about 10 ms. Tests that
        // measure real waiting set the step back to 100000 themselves.
        log_set_backoff_step_us(1000); // a 100 ms back-off step takes 1 ms
    }

    // Also runs after a failed ASSERT has left the test early, so a producer still alive is
    // destroyed here, while the recorder its callbacks write to still exists. The back-off step
    // and the clock are process-wide and must be restored for the tests that follow.
    void TearDown() override
    {
        if (producer)
            destroy_log_producer(producer);
        log_set_backoff_step_us(100000);
        FakeClock::uninstall();
    }

    // Starts a producer with the given number of sender threads. With 0 the flusher sends by
    // itself, or the test calls the sender functions directly. An ASSERT failing in here leaves
    // only this helper, not the calling test.
    void create(int senders, const std::function<void(log_producer_config *)> &tweak = {})
    {
        log_producer_config *config = create_log_producer_config();
        log_producer_config_set_endpoint(config, ("http://" + service.endpoint()).c_str());
        log_producer_config_set_project(config, "proj");
        log_producer_config_set_logstore(config, "store-a");
        log_producer_config_set_access_id(config, kAccessId);
        log_producer_config_set_access_key(config, kAccessKey);
        log_producer_config_set_send_thread_count(config, senders);
        log_producer_config_set_send_timeout_sec(config, 2);
        log_producer_config_set_connect_timeout_sec(config, 2);
        // The tweak comes after the defaults so that it can override them, as the cases with a 1 s
        // send timeout do, and before the producer is created from the config.
        if (tweak)
            tweak(config);
        producer = create_log_producer(config, recordCall, &recorder);
        ASSERT_NE(producer, nullptr);
        client = get_log_producer_client(producer, nullptr);
    }

    // Clearing the pointers keeps TearDown from destroying the producer a second time and lets the
    // next case call create() again.
    void destroy()
    {
        destroy_log_producer(producer);
        producer = nullptr;
        client = nullptr;
    }

    // Adds one log made of the given pairs; a nonzero flush closes the open group with it. The
    // result is returned unchecked because some tests expect a refusal.
    log_producer_result add(const std::vector<Pair> &pairs, int flush = 0)
    {
        // Owns the pointer and length arrays passed below, so it has to stay alive until the call
        // returns.
        const PairArrays a(pairs);
        return log_producer_client_add_log_with_len(client, a.count(), a.keys.data(),
                                                    a.keyLens.data(), a.values.data(),
                                                    a.valueLens.data(), flush);
    }

    // Every buffer has left the producer: nothing queued, in the ring, in flight or counted.
    bool drained()
    {
        log_producer_manager *m = managerOf(producer);
        return m->total_buffer_size.load() == 0 && m->ring_read.load() == m->ring_write.load()
            && log_queue_size(m->loggroup_queue) == 0
            && (m->sender_data_queue == nullptr || log_queue_size(m->sender_data_queue) == 0)
            && m->busy_senders.load() == 0 && m->pending_buffers.load() == 0;
    }

    // Log counts per received group, in order of arrival. The list covers the service's whole
    // life, so a test with several producers must cut off the groups of earlier cases.
    std::vector<size_t> groupSizes()
    {
        std::vector<size_t> sizes;
        for (const auto &r : service.received())
            sizes.push_back(r.group.logs.size());
        return sizes;
    }

    // The service notes what is wrong with a request instead of failing on its own thread. Joining
    // the notes into the message shows them in the test output.
    void expectCleanRequests()
    {
        EXPECT_TRUE(service.problems().isEmpty()) << service.problems().join("\n").toStdString();
    }

    // Holds the same project and keys that create() configures, so both sides work from matching
    // credentials.
    FakeLogService service{ "proj", kAccessId, kAccessKey };
    Recorder recorder;
    log_producer *producer = nullptr;
    log_producer_client *client = nullptr;
};

// Builds a transport result by hand. calloc leaves the unset fields zero, and the texts are sds
// strings to be released by post_log_result_destroy. A null request id matters: it turns a 403
// from a quota error into a server error.
post_log_result *makeResult(int status, bool requestId, const char *body = nullptr)
{
    post_log_result *r = static_cast<post_log_result *>(calloc(1, sizeof(post_log_result)));
    r->status_code = status;
    r->request_id = requestId ? sdsnew("x-log-requestid: R\r\n") : nullptr;
    r->error_message = body ? sdsnew(body) : nullptr;
    return r;
}

} // namespace

// ---- classification and back-off, attempt by attempt

TEST_F(Producer, BackOffSchedules)
{
    // No sender threads, so the only attempts are those the test makes and each return value can
    // be checked in order.
    create(0);
    FakeClock::install(kT0);
    log_producer_manager *manager = managerOf(producer);

    struct Attempt
    {
        int status;
        bool requestId;
        const char *body;
        int64_t advance; // clock step before the attempt
        // Expected return value in milliseconds. Zero means that the buffer is finished, whether
        // delivered, dropped or given up; a positive value means that it is kept for another
        // attempt.
        int backoff;
        int code;
    };
    const int NET = LOG_PRODUCER_SEND_NETWORK_ERROR, QUOTA = LOG_PRODUCER_SEND_QUOTA_ERROR,
              SERVER = LOG_PRODUCER_SEND_SERVER_ERROR, UNAUTH = LOG_PRODUCER_SEND_UNAUTHORIZED,
              DISCARD = LOG_PRODUCER_SEND_DISCARD_ERROR, TIME = LOG_PRODUCER_SEND_TIME_ERROR;
    const char *expired = R"({"errorCode":"RequestTimeExpired","errorMessage":"too old"})";
    struct Case
    {
        const char *name;
        std::vector<Attempt> attempts;
    };
    // Quota waits start at 3000 and double to 96000, and the repeated last entry shows that they
    // stop growing there.
    std::vector<Attempt> quota, network;
    for (int b : { 3000, 6000, 12000, 24000, 48000, 96000, 96000 })
        quota.push_back({ 403, true, nullptr, 1, b, QUOTA });
    // Gives 1000, 2000 and so on up to 1000 << 11 = 2048000. The next doubling reaches 4096000,
    // and the entry after it must stay there even though its status differs.
    for (int i = 0; i < 12; ++i)
        network.push_back({ -7, false, "Couldn't connect", 1, 1000 << i, NET });
    network.push_back({ -7, false, nullptr, 1, 4096000, NET });
    network.push_back({ -28, false, nullptr, 1, 4096000, NET });
    // The advance column places the give-up limit exactly. In the network case the attempts fall
    // at 0, 21600 and 21601 s: at six hours sharp the wait still doubles to 2000, and one second
    // later the result is 0. The shared-state case runs 1000, 2000, 4000, 8000 through four
    // different statuses, because a changed status alone does not restart the doubling.
    const std::vector<Case> cases = {
        { "quota doubles to 96000", quota },
        { "network doubles to 4096000", network },
        { "a new class starts afresh",
          { { -7, false, nullptr, 0, 1000, NET },
            { 403, true, nullptr, 0, 3000, QUOTA },
            { -7, false, nullptr, 0, 1000, NET } } },
        { "network, server and missing request id share one state",
          { { -7, false, nullptr, 0, 1000, NET },
            { 500, true, nullptr, 0, 2000, SERVER },
            { 400, false, nullptr, 0, 4000, SERVER },
            { 403, false, nullptr, 0, 8000, SERVER } } },
        { "delivered", { { 200, true, nullptr, 0, 0, LOG_PRODUCER_OK } } },
        { "delivered without request id", { { 204, false, nullptr, 0, 0, LOG_PRODUCER_OK } } },
        { "401 dropped", { { 401, true, nullptr, 0, 0, UNAUTH } } },
        { "404 dropped", { { 404, true, nullptr, 0, 0, UNAUTH } } },
        { "other status dropped",
          { { 400, true, R"({"errorCode":"PostBodyInvalid"})", 0, 0, DISCARD } } },
        { "expired time retries every 3 s",
          { { 400, true, expired, 0, 3000, TIME },
            { 400, true, expired, 5, 3000, TIME },
            { 200, true, nullptr, 5, 0, LOG_PRODUCER_OK } } },
        { "network gives up after six hours",
          { { -7, false, nullptr, 0, 1000, NET },
            { -7, false, nullptr, 21600, 2000, NET },
            { -7, false, nullptr, 1, 0, NET } } },
        { "quota gives up after six hours",
          { { 403, true, nullptr, 0, 3000, QUOTA }, { 403, true, nullptr, 21601, 0, QUOTA } } },
        { "expired time gives up after six hours",
          { { 400, true, expired, 0, 3000, TIME },
            { 400, true, expired, 21600, 3000, TIME },
            { 400, true, expired, 1, 0, TIME } } },
    };

    for (const auto &c : cases) {
        // A new buffer, param and error info for each case, so that no back-off or first-failure
        // time is carried over from the case before.
        lz4_log_buf *buf = create_lz4_log_buf("abcdef", 6, 6);
        log_producer_send_param *param = create_log_producer_send_param(
            manager->config, manager, buf, static_cast<uint32_t>(FakeClock::now()));
        // The buffer did not come in through add(), so its 6 bytes are counted by hand. A finished
        // attempt takes them off again and must land on 0.
        manager->total_buffer_size.store(6);
        send_error_info info{};
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            recorder.calls.clear();
        }
        for (size_t i = 0; i < c.attempts.size(); ++i) {
            const Attempt &a = c.attempts[i];
            // The clock moves before the attempt, so the first entry's advance does not count
            // towards the six hours, which start at the first failure.
            FakeClock::advance(a.advance);
            post_log_result *result = makeResult(a.status, a.requestId, a.body);
            EXPECT_EQ(log_producer_on_send_done(param, result, &info), a.backoff)
                << c.name << " #" << i;
            post_log_result_destroy(result);
            // Exactly one callback per attempt, including those that will be retried. It is an
            // ASSERT because the next line reads the last element.
            ASSERT_EQ(recorder.count(), i + 1);
            EXPECT_EQ(recorder.results().back(), a.code) << c.name << " #" << i;
            // Only a finished buffer leaves the byte accounting.
            EXPECT_EQ(manager->total_buffer_size.load(), a.backoff > 0 ? 6u : 0u)
                << c.name << " #" << i;
        }
        const Call last = recorder.calls.back();
        EXPECT_EQ(last.logstore, "store-a");
        EXPECT_EQ(last.rawBytes, 6u);
        EXPECT_EQ(last.bodyBytes, 6u);
        EXPECT_EQ(last.idle, 1);
        // log_producer_on_send_done only judges the attempt and leaves the param in place, so it
        // is freed here even where the case ends with a wait still due.
        destroy_log_producer_send_param(param);
    }
}

TEST_F(Producer, InvalidSendParamIsLeftAlone)
{
    create(0);
    log_producer_manager *manager = managerOf(producer);
    log_producer_send_param *param = create_log_producer_send_param(
        manager->config, manager, create_lz4_log_buf("x", 1, 1), 0);
    EXPECT_EQ(param->config, manager->config);
    EXPECT_EQ(param->manager, manager);
    EXPECT_EQ(param->magic_num, LOG_PRODUCER_SEND_MAGIC_NUM);
    // The send function checks this number before it uses the param. With a wrong value it has to
    // log a fatal line and return without sending or freeing anything.
    param->magic_num = 0x1234;
    StdoutCapture capture;
    log_producer_send_fun(param);
    EXPECT_NE(capture.stop().find("[FATAL] [log_producer_sender.cpp:"), std::string::npos);
    EXPECT_EQ(param->magic_num, 0x1234u); // untouched, still ours
    EXPECT_EQ(service.requestCount(), 0);
    destroy_log_producer_send_param(param);
}

// ---- each answer class through the whole producer

TEST_F(Producer, AnswerClassesReachTheCallback)
{
    // A request that gets no reply runs into the send timeout, which is how the network error is
    // produced here.
    TestHttpReply silent;
    silent.noAnswer = true;
    TestHttpReply expiredSplit = FakeLogService::status(
        400, R"({"errorCode":"RequestTimeExpired","errorMessage":"x"})", true);
    // The answer arrives in three pieces, so the error code can be recognised only if the body is
    // put together before it is classified.
    expiredSplit.splitAt = { 10, 25 };
    struct Case
    {
        const char *name;
        TestHttpReply first;
        std::vector<int> results;
    };
    // Each list holds the complete run of results. Retried classes end with OK from the second
    // scripted reply; dropped classes have one entry, and the request count then proves that no
    // second attempt was made.
    const std::vector<Case> cases = {
        { "200 with request id", FakeLogService::ok(), { LOG_PRODUCER_OK } },
        { "500 retried",
          FakeLogService::status(500, "InternalServerError", true),
          { LOG_PRODUCER_SEND_SERVER_ERROR, LOG_PRODUCER_OK } },
        { "403 retried",
          FakeLogService::status(403, "WriteQuotaExceed", true),
          { LOG_PRODUCER_SEND_QUOTA_ERROR, LOG_PRODUCER_OK } },
        { "403 without request id is a server error",
          FakeLogService::status(403, "busy", false),
          { LOG_PRODUCER_SEND_SERVER_ERROR, LOG_PRODUCER_OK } },
        { "401 dropped",
          FakeLogService::status(401, "Unauthorized", true),
          { LOG_PRODUCER_SEND_UNAUTHORIZED } },
        { "404 dropped",
          FakeLogService::status(404, "LogStoreNotExist", true),
          { LOG_PRODUCER_SEND_UNAUTHORIZED } },
        { "400 dropped",
          FakeLogService::status(400, "PostBodyInvalid", true),
          { LOG_PRODUCER_SEND_DISCARD_ERROR } },
        { "expired time in pieces retried",
          expiredSplit,
          { LOG_PRODUCER_SEND_TIME_ERROR, LOG_PRODUCER_OK } },
        { "no answer retried", silent, { LOG_PRODUCER_SEND_NETWORK_ERROR, LOG_PRODUCER_OK } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.setReplies({ c.first, FakeLogService::ok() });
        const int before = service.requestCount();
        // Cleared without the lock, which is possible because the previous producer has been
        // destroyed and its threads can no longer call back.
        recorder.calls.clear();
        create(1, [](log_producer_config *config) {
            log_producer_config_set_send_timeout_sec(config, 1);
        });
        ASSERT_EQ(add({ { "case", c.name } }, 1), LOG_PRODUCER_OK);
        // Waiting for the results alone could return before an unwanted extra attempt shows up.
        // Requiring drained() as well makes the exact comparisons below meaningful.
        ASSERT_TRUE(
            waitUntil([&] { return recorder.count() >= c.results.size() && drained(); }, 8000));
        EXPECT_EQ(recorder.results(), c.results);
        EXPECT_EQ(service.requestCount() - before, static_cast<int>(c.results.size()));
        for (const auto &r : service.received())
            EXPECT_EQ(r.group.logs.size(), 1u);
        expectCleanRequests();
        destroy();
    }
}

TEST_F(Producer, ExpiredTimeRetriesAreRestamped)
{
    FakeClock::install(kT0);
    const char *expired = R"({"errorCode":"RequestTimeExpired"})";
    service.setReplies({ FakeLogService::status(400, expired, true), FakeLogService::ok() });
    // The callback comes before the retry is prepared, so moving the clock here gives the second
    // attempt a later time than the first: kT0 + 100 against kT0.
    recorder.onCall = [](const Call &call) {
        if (call.result == LOG_PRODUCER_SEND_TIME_ERROR)
            FakeClock::advance(100);
    };
    create(1);
    ASSERT_EQ(add({ { "k", "v" }, { "k2", "v2" } }, 0), LOG_PRODUCER_OK);
    // The flush closes the group with both logs in it, so re-stamping has to reach more than the
    // first log.
    ASSERT_EQ(add({ { "k", "w" } }, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 2 && drained(); }));
    const auto received = service.received();
    ASSERT_EQ(received.size(), 2u);
    for (const auto &log : received[0].group.logs)
        EXPECT_EQ(log.time, static_cast<uint64_t>(kT0));
    ASSERT_EQ(received[1].group.logs.size(), 2u);
    for (const auto &log : received[1].group.logs)
        EXPECT_EQ(log.time, static_cast<uint64_t>(kT0 + 100));
    // Only the times changed.
    EXPECT_EQ(received[1].group.logs[0].contents, received[0].group.logs[0].contents);
    EXPECT_EQ(received[1].group.tags, received[0].group.tags);
    expectCleanRequests();
}

TEST_F(Producer, OldBufferIsRestampedBeforeItsFirstAttempt)
{
    // Re-stamping has to rewrite times inside an already serialized buffer, so it is checked for
    // the compressed and for the plain form.
    for (int compress : { 1, 0 }) {
        SCOPED_TRACE(compress);
        // Installed again in each round to bring the clock back to kT0 after the previous round
        // moved it by 601 s.
        FakeClock::install(kT0);
        create(0, [&](log_producer_config *config) {
            log_producer_config_set_compress_type(config, compress);
        });
        log_producer_manager *manager = managerOf(producer);
        log_group *group = log_group_create();
        const char *keys[] = { "a" };
        const char *values[] = { "b" };
        // One length array serves keys and values alike, since both texts are a single character.
        const size_t lens[] = { 1 };
        add_log_full(group, static_cast<uint32_t>(kT0), 1, keys, lens, values, lens);
        add_source(group, "undefined", 9);
        lz4_log_buf *buf = compress ? serialize_to_proto_buf_with_malloc_lz4(group)
                                    : serialize_to_proto_buf_with_malloc_no_lz4(group);
        log_group_destroy(group);
        // Sending subtracts the buffer's length when it is finished. Without this addition the
        // unsigned counter would wrap below zero instead of returning to 0.
        manager->total_buffer_size.fetch_add(static_cast<uint32_t>(buf->length));
        FakeClock::advance(601);
        const int before = service.requestCount();
        // Sends on the calling thread, so the request count can be checked at once without
        // waiting. The param carries the build time kT0, which the clock has passed by 601 s, and
        // that age causes the new stamp before the first attempt.
        log_producer_send_data(create_log_producer_send_param(manager->config, manager, buf,
                                                              static_cast<uint32_t>(kT0)));
        ASSERT_EQ(service.requestCount(), before + 1);
        const auto received = service.received().back();
        ASSERT_EQ(received.group.logs.size(), 1u);
        EXPECT_EQ(received.group.logs[0].time, static_cast<uint64_t>(kT0 + 601));
        EXPECT_EQ(received.group.source, std::string("undefined"));
        EXPECT_EQ(manager->total_buffer_size.load(), 0u);
        destroy();
    }
    expectCleanRequests();
}

TEST_F(Producer, RetriesGiveUpAfterSixHours)
{
    const char *expired = R"({"errorCode":"RequestTimeExpired"})";
    struct Case
    {
        const char *name;
        TestHttpReply reply;
        int result;
    };
    const std::vector<Case> cases = {
        { "server error", FakeLogService::status(500, "InternalServerError", true),
          LOG_PRODUCER_SEND_SERVER_ERROR },
        { "quota", FakeLogService::status(403, "WriteQuotaExceed", true),
          LOG_PRODUCER_SEND_QUOTA_ERROR },
        { "expired time", FakeLogService::status(400, expired, true),
          LOG_PRODUCER_SEND_TIME_ERROR },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock::install(kT0);
        // The single scripted reply answers all five attempts, so only the passing of time can end
        // the retries.
        service.setReplies({ c.reply });
        const size_t before = service.received().size();
        recorder.calls.clear();
        // Every attempt moves the clock on by two hours: attempts at 0, 2, 4, 6 and 8 hours; the
        // fifth comes more than six hours after the first failure and ends the retries.
        recorder.onCall = [](const Call &) { FakeClock::advance(7200); };
        create(1);
        ASSERT_EQ(add({ { "k", "v" } }, 1), LOG_PRODUCER_OK);
        ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 5 && drained(); }));
        // Giving up reports the same code as the failures before it. A callback alone does not
        // tell whether the buffer will be tried again.
        EXPECT_EQ(recorder.results(), std::vector<int>(5, c.result));
        const auto received = service.received();
        // The clock moves in the callback, before the next attempt is built, so attempt i carries
        // kT0 + 7200 * i; the fourth, i = 3, has kT0 + 21600.
        ASSERT_EQ(received.size() - before, 5u);
        // Each late attempt carries re-stamped log times.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(received[before + i].group.logs.at(0).time,
                      static_cast<uint64_t>(kT0 + 7200 * i));
        recorder.onCall = nullptr;
        destroy();
        // A buffer that was given up is gone: destroying the producer must not report it once more
        // as unsent.
        EXPECT_EQ(recorder.count(), 5u);
    }
    expectCleanRequests();
}

TEST_F(Producer, DestroyEndsALongBackOffQuickly)
{
    log_set_backoff_step_us(100000); // real 100 ms steps
    service.setReplies({ FakeLogService::status(500, "InternalServerError", true) });
    create(4);
    ASSERT_EQ(add({ { "k", "v" } }, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // now inside its 1000 ms sleep
    const auto start = std::chrono::steady_clock::now();
    destroy();
    const auto took = std::chrono::steady_clock::now() - start;
    // Well below the 1000 ms back-off, so it holds only if destroy interrupts the sleep, yet it
    // leaves room for several 100 ms steps.
    EXPECT_LT(took, std::chrono::milliseconds(400));
    EXPECT_EQ(
        recorder.results(),
        (std::vector<int>{ LOG_PRODUCER_SEND_SERVER_ERROR, LOG_PRODUCER_SEND_EXIT_BUFFERED }));
    EXPECT_EQ(recorder.calls.back().message,
              "producer is being destroyed, producer has no time to send this buffer out");
    EXPECT_FALSE(recorder.calls.back().hasRequestId);
    // The buffer was handed back at exit without another attempt to send it.
    EXPECT_EQ(service.requestCount(), 1);
}

TEST_F(Producer, StuckSenderBacksUpIntoDropsAndDestroyGivesUp)
{
    TestHttpReply silent;
    silent.noAnswer = true;
    // With one sender held for a second by each unanswered request, groups pile up stage by stage
    // until adding is refused.
    service.setReplies({ silent });
    create(1, [](log_producer_config *config) {
        log_producer_config_set_send_timeout_sec(config, 1);
    });
    int accepted = 0;
    log_producer_result rst = LOG_PRODUCER_OK;
    // The loop ends at the first refusal; 2000 is only a ceiling that keeps a producer that never
    // refuses from looping forever.
    for (int i = 0; i < 2000 && rst == LOG_PRODUCER_OK; ++i) {
        rst = add({ { "i", std::to_string(i) } }, 1);
        accepted += rst == LOG_PRODUCER_OK;
        if (i % 20 == 0)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(5)); // let the flusher move groups on
    }
    EXPECT_EQ(rst, LOG_PRODUCER_DROP_ERROR);
    EXPECT_GE(accepted, 32);
    // Each log is flushed into a group of its own, so accepted logs count groups. The sum allows
    // 162 of them in the stages between add() and the service.
    EXPECT_LE(accepted, 1 + 64 + 64 + 32 + 1);

    StdoutCapture capture;
    const auto start = std::chrono::steady_clock::now();
    destroy();
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string out = capture.stop();
    // The full wait is 2000 ms; the bound leaves 100 ms for timer inaccuracy. The upper bound
    // below is loose because the sender may also be inside a request.
    EXPECT_GE(took, std::chrono::milliseconds(1900)); // 200 wait steps of 10 ms
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_NE(out.find("try flush out producer loggroup error, force exit"), std::string::npos)
        << out;
    // The recorder is read after destroy() has returned, so these are the final results.
    size_t exits = 0;
    for (int r : recorder.results())
        exits += r == LOG_PRODUCER_SEND_EXIT_BUFFERED;
    EXPECT_GE(exits, 2u); // the sleeping buffer and those left in the sender queue
    EXPECT_LE(exits, 65u); // sender queue capacity 64 plus the one in the sender
}

// ---- batching

TEST_F(Producer, BatchesCloseOnCountBytesFlushAndShortTimeout)
{
    // beforeDestroy lists the groups that must arrive while the producer is running, afterDestroy
    // the complete list once destroy has also sent the group still open.
    struct Case
    {
        const char *name;
        std::function<void(log_producer_config *)> tweak;
        size_t valueSize;
        std::vector<int> flushes; // one log per entry
        std::vector<size_t> beforeDestroy;
        std::vector<size_t> afterDestroy;
    };
    // In the count case 12 logs with a limit of 5 close two groups and leave 2 logs open, which
    // destroy sends as the third group. In the bytes case each third 300-byte value closes a group
    // under the limit of 1000. With a 500 ms timeout every log gets its own group even though the
    // fake clock stands still.
    const std::vector<Case> cases = {
        { "count",
          [](auto c) { log_producer_config_set_packet_log_count(c, 5); },
          10,
          std::vector<int>(12, 0),
          { 5, 5 },
          { 5, 5, 2 } },
        { "bytes",
          [](auto c) { log_producer_config_set_packet_log_bytes(c, 1000); },
          300,
          std::vector<int>(7, 0),
          { 3, 3 },
          { 3, 3, 1 } },
        { "flush argument", {}, 10, { 0, 0, 1, 0 }, { 3 }, { 3, 1 } },
        { "packet timeout below one second",
          [](auto c) { log_producer_config_set_packet_timeout(c, 500); },
          10,
          { 0, 0, 0 },
          { 1, 1, 1 },
          { 1, 1, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock::install(kT0); // no age closing during the case
        const size_t before = service.received().size();
        create(1, c.tweak);
        for (size_t i = 0; i < c.flushes.size(); ++i)
            ASSERT_EQ(add({ { "v", std::string(c.valueSize, 'a' + char(i)) } }, c.flushes[i]),
                      LOG_PRODUCER_OK);
        // Waits only for the groups that close by themselves. If a closing rule failed, this would
        // time out, rather than being hidden by the flush in destroy().
        ASSERT_TRUE(service.waitForRequests(static_cast<int>(before + c.beforeDestroy.size())));
        ASSERT_TRUE(waitUntil([&] { return recorder.count() >= service.received().size(); }));
        destroy();
        // Comparing the sizes in order works because a single sender delivers the groups one after
        // another.
        std::vector<size_t> sizes = groupSizes();
        sizes.erase(sizes.begin(), sizes.begin() + static_cast<long>(before));
        EXPECT_EQ(sizes, c.afterDestroy);
    }
    expectCleanRequests();
}

TEST_F(Producer, BatchesCloseOnAge)
{
    FakeClock::install(kT0);
    create(1); // packet timeout 3000 ms
    ASSERT_EQ(add({ { "age", "1" } }), LOG_PRODUCER_OK);
    // The age limit is applied differently on two paths: the flusher closes a group only when it
    // is older than 3 s, while an added log closes it at 3 s already. The second half of the test
    // covers the other path.
    FakeClock::advance(3);
    // A real sleep, since the fake clock decides only how old a group is and not when the flusher
    // thread runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // several flusher passes
    EXPECT_EQ(service.requestCount(), 0); // age 3 is not above 3
    FakeClock::advance(1);
    ASSERT_TRUE(service.waitForRequests(1));
    EXPECT_EQ(groupSizes(), std::vector<size_t>{ 1 });

    // A log added when the open group is 3 s old closes it at once.
    ASSERT_EQ(add({ { "age", "2" } }), LOG_PRODUCER_OK);
    FakeClock::advance(3);
    ASSERT_EQ(add({ { "age", "3" } }), LOG_PRODUCER_OK);
    ASSERT_TRUE(service.waitForRequests(2));
    EXPECT_EQ(groupSizes(), (std::vector<size_t>{ 1, 2 }));
    expectCleanRequests();
}

TEST_F(Producer, GroupsCarryTagsTopicSourceAndPackIds)
{
    struct Case
    {
        const char *name;
        int senders;
        const char *source; // nullptr: not configured
    };
    // With no sender threads the flusher has to send the groups itself, and they must look the
    // same on both routes.
    for (const Case &c :
         { Case{ "sender thread", 1, nullptr }, Case{ "flusher sends", 0, "ws-07" } }) {
        SCOPED_TRACE(c.name);
        const size_t before = service.received().size();
        create(c.senders, [&](log_producer_config *config) {
            log_producer_config_set_topic(config, "usage");
            log_producer_config_add_tag(config, "a", "1");
            log_producer_config_add_tag(config, "b", "2");
            if (c.source)
                log_producer_config_set_source(config, c.source);
        });
        // Eleven separately flushed groups give pack numbers 0 to 10, just enough to reach a value
        // that is written differently in hexadecimal.
        for (int i = 0; i < 11; ++i)
            ASSERT_EQ(add({ { "n", std::to_string(i) } }, 1), LOG_PRODUCER_OK);
        ASSERT_TRUE(service.waitForRequests(static_cast<int>(before + 11)));
        ASSERT_TRUE(waitUntil([&] { return drained(); }));
        // The pack id starts with the first 16 hex digits of the logstore name's MD5, so it is the
        // same for both producers. The number after it starts at 0 again with each new producer.
        const std::string prefix = md5Hex("store-a").substr(0, 16);
        const auto received = service.received();
        for (size_t i = 0; i < 11; ++i) {
            const ProtoGroup &g = received[before + i].group;
            // Pins the order in which the fields are written, not just their presence. The last
            // number appears three times, once for each tag.
            EXPECT_EQ(g.fieldOrder, (std::vector<int>{ 1, 3, 4, 6, 6, 6 }));
            EXPECT_EQ(g.logs.at(0).contents.at(0).second, std::to_string(i));
            EXPECT_EQ(g.topic, std::string("usage"));
            EXPECT_EQ(g.source, std::string(c.source ? c.source : "undefined"));
            // The pack id follows the configured tags as an extra one. The ASSERT protects the
            // indexing below.
            ASSERT_EQ(g.tags.size(), 3u);
            EXPECT_EQ(g.tags[0], Pair("a", "1"));
            EXPECT_EQ(g.tags[1], Pair("b", "2"));
            char expected[32];
            // Uppercase hexadecimal without padding: group 9 ends in -9 and group 10 in -A.
            snprintf(expected, sizeof expected, "%s-%zX", prefix.c_str(), i);
            EXPECT_EQ(g.tags[2], Pair("__pack_id__", expected));
        }
        EXPECT_EQ(received[before + 10].group.tag("__pack_id__"), prefix + "-A");
        EXPECT_EQ(recorder.results().back(), LOG_PRODUCER_OK);
        destroy();
    }
    expectCleanRequests();
}

TEST_F(Producer, NothingLostUnderFourAddingThreads)
{
    create(4, [](log_producer_config *config) {
        log_producer_config_set_packet_log_count(config, 100);
    });
    std::atomic<int> accepted{ 0 };
    std::vector<std::thread> adders;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value, because the loop variable changes while the thread is running.
        adders.emplace_back([&, t] {
            for (int i = 0; i < 2500; ++i) {
                // Thread and loop number together make each id unique, so a lost or doubled log
                // can be told from its id.
                const std::string id = std::to_string(t) + ":" + std::to_string(i);
                // A refused log is neither repeated nor counted. The test asks that what was
                // accepted arrives, not that nothing is refused under load.
                if (add({ { "id", id },
                          { "thread", std::to_string(t) },
                          { "pad", std::string(40, 'p') } })
                    == LOG_PRODUCER_OK)
                    ++accepted;
            }
        });
    }
    for (auto &a : adders)
        a.join();
    // Close the open group and wait until every buffer has been delivered. The group queue may
    // still be full from the adders; a refused log is not encoded, so it is simply offered again.
    ASSERT_TRUE(waitUntil([&] { return add({ { "id", "last" } }, 1) == LOG_PRODUCER_OK; }, 20000));
    ++accepted;
    ASSERT_TRUE(waitUntil([&] { return drained(); }, 20000));
    // The closing log alone makes 1, so this makes sure that the threads got something through and
    // the comparisons below are not trivial.
    EXPECT_GT(accepted.load(), 1);
    std::map<std::string, int> seen;
    for (const auto &r : service.received())
        for (const auto &log : r.group.logs)
            ++seen[log.contents.at(0).second];
    // Total logs and distinct ids must both equal the accepted count. A loss lowers the total, and
    // a duplicate makes the total differ from the number of ids.
    EXPECT_EQ(service.logCount(), static_cast<size_t>(accepted.load()));
    EXPECT_EQ(seen.size(), static_cast<size_t>(accepted.load()));
    for (const auto &s : seen)
        ASSERT_EQ(s.second, 1) << s.first;
    for (int r : recorder.results())
        EXPECT_EQ(r, LOG_PRODUCER_OK);
    expectCleanRequests();
}

// ---- refusals and raw buffers

TEST_F(Producer, RefusalsAndInvalidHandles)
{
    // Nothing is set on this config, so creation is refused. The producer does not take it over in
    // that case, and the caller still has to free it.
    log_producer_config *bad = create_log_producer_config();
    {
        StdoutCapture capture;
        EXPECT_EQ(create_log_producer(bad, recordCall, &recorder), nullptr);
    }
    destroy_log_producer_config(bad);
    EXPECT_EQ(get_log_producer_client(nullptr, "x"), nullptr);
    EXPECT_EQ(log_producer_client_add_log(nullptr, 2, "k", "v"), LOG_PRODUCER_INVALID);
    EXPECT_EQ(log_producer_client_add_raw_log_buffer(nullptr, 1, 1,
                                                     reinterpret_cast<const unsigned char *>("x")),
              LOG_PRODUCER_INVALID);
    destroy_log_producer(nullptr);

    create(1);
    log_producer_manager *manager = managerOf(producer);
    // Too much buffered: refused before anything is encoded.
    manager->total_buffer_size.store(static_cast<uint32_t>(manager->config->max_buffer_limit) + 1);
    EXPECT_EQ(add({ { "k", "v" } }), LOG_PRODUCER_DROP_ERROR);
    // A null current group shows that the refusal came before a group was opened for the log.
    EXPECT_EQ(manager->current_group, nullptr);
    // Has to be put back to 0, or the adds below would be refused as well.
    manager->total_buffer_size.store(0);

    // The variadic form: a last unpaired text is ignored.
    EXPECT_EQ(log_producer_client_add_log(client, 5, "k1", "v1", "k2", "v2", "odd"),
              LOG_PRODUCER_OK);
    EXPECT_EQ(add({}, 1), LOG_PRODUCER_OK); // a log of its time only
    ASSERT_TRUE(service.waitForRequests(1));
    // Taken as a copy, so it stays usable whatever happens to the list that received() returned.
    const ProtoGroup g = service.received()[0].group;
    ASSERT_EQ(g.logs.size(), 2u);
    EXPECT_EQ(g.logs[0].contents, (std::vector<Pair>{ { "k1", "v1" }, { "k2", "v2" } }));
    EXPECT_TRUE(g.logs[1].contents.empty());

    client->valid_flag.store(0);
    EXPECT_EQ(add({ { "k", "v" } }), LOG_PRODUCER_INVALID);
    // Restored so that TearDown destroys a client in its normal state.
    client->valid_flag.store(1);
}

TEST_F(Producer, RawBufferCountsAsBufferedUntilSent)
{
    create(1);
    log_producer_manager *manager = managerOf(producer);
    log_group *group = log_group_create();
    const char *keys[] = { "raw" };
    const char *values[] = { "buffer" };
    const size_t keyLens[] = { 3 }, valueLens[] = { 6 };
    add_log_full(group, static_cast<uint32_t>(log_now_sec()), 1, keys, keyLens, values, valueLens);
    lz4_log_buf *buf = serialize_to_proto_buf_with_malloc_lz4(group);
    log_group_destroy(group);

    EXPECT_EQ(
        log_producer_client_add_raw_log_buffer(client, buf->raw_length, buf->length, buf->data),
        LOG_PRODUCER_OK);
    free_lz4_log_buf(buf);
    ASSERT_EQ(service.requestCount(), 1); // sent on the calling thread
    EXPECT_EQ(service.received()[0].group.logs.at(0).contents.at(0), Pair("raw", "buffer"));
    EXPECT_EQ(recorder.results(), std::vector<int>{ LOG_PRODUCER_OK });
    EXPECT_EQ(manager->total_buffer_size.load(), 0u); // balanced, not wrapped below zero
    EXPECT_EQ(manager->pending_buffers.load(), 0);
    EXPECT_EQ(add({ { "after", "raw" } }, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(service.waitForRequests(2));
    expectCleanRequests();
}

TEST_F(Producer, NetworkRecoverCutsTheBackOffShort)
{
    log_set_backoff_step_us(100000); // real 100 ms steps: the first back-off is a full second
    service.setReplies({ FakeLogService::status(500, "busy", true), FakeLogService::ok() });
    create(1);
    ASSERT_EQ(add({ { "k", "v" } }, 1), LOG_PRODUCER_OK);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 1; }));
    // Timing starts once the first failure has been reported, when the one-second back-off is
    // about to begin or has just begun.
    const auto start = std::chrono::steady_clock::now();
    log_producer_client_network_recover(client);
    ASSERT_TRUE(waitUntil([&] { return recorder.count() >= 2; }));
    // Leaves room for several 100 ms steps but stays clearly under the full second, so passing
    // needs the wait to be cut short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    EXPECT_EQ(recorder.results(),
              (std::vector<int>{ LOG_PRODUCER_SEND_SERVER_ERROR, LOG_PRODUCER_OK }));
    // The sender has to take the recover signal back after using it; left set, it would shorten
    // later back-offs too.
    EXPECT_EQ(managerOf(producer)->network_recover.load(), 0);
}
