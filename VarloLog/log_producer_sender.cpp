#include "log_producer_sender.h"

#include <lz4.h>

#include <cstdlib>
#include <cstring>

// Formatting a null pointer with %s is undefined, and error_message can be null, so the log lines
// pass it through here.
static const char *text_or_empty(const char *text)
{
    return text != nullptr ? text : "";
}

// The input buffer is never modified. On failure the output pointer keeps the caller's value, so a
// caller that set it to nullptr can tell that no copy was made.
void _rebuild_time(lz4_log_buf *lz4_buf, int32_t compressed, lz4_log_buf **new_lz4_buf)
{
    vex_debug_log("rebuild log.");
    const uint32_t now = static_cast<uint32_t>(log_now_sec());

    if (!compressed) {
        lz4_log_buf *copy = create_lz4_log_buf(lz4_buf->data, lz4_buf->length, lz4_buf->raw_length);
        if (fix_log_group_time(reinterpret_cast<char *>(copy->data), copy->length, now) < 0) {
            vex_fatal_log("fix_log_group_time error");
            free_lz4_log_buf(copy);
            return;
        }
        *new_lz4_buf = copy;
        return;
    }

    // LZ4 takes int sizes. LZ4_MAX_INPUT_SIZE is below INT_MAX, so after this test the casts below
    // cannot turn negative. Zero is refused as well, because malloc(0) may return null.
    if (lz4_buf->raw_length == 0 || lz4_buf->raw_length > LZ4_MAX_INPUT_SIZE
        || lz4_buf->length > LZ4_MAX_INPUT_SIZE) {
        vex_fatal_log("LZ4_decompress_safe error");
        return;
    }
    const int raw_length = static_cast<int>(lz4_buf->raw_length);
    char *raw = static_cast<char *>(malloc(static_cast<size_t>(raw_length)));
    LOG_CHECK(raw != nullptr);
    // The output capacity is exactly raw_length, so a body that expands further yields an error
    // instead of writing past the allocation.
    const int decompressed = LZ4_decompress_safe(reinterpret_cast<const char *>(lz4_buf->data), raw,
                                                 static_cast<int>(lz4_buf->length), raw_length);
    // A shorter result is rejected too: the recorded raw length and the body then disagree.
    if (decompressed <= 0 || decompressed != raw_length) {
        vex_fatal_log("LZ4_decompress_safe error");
        free(raw);
        return;
    }
    if (fix_log_group_time(raw, static_cast<size_t>(decompressed), now) < 0) {
        vex_fatal_log("fix_log_group_time error");
        free(raw);
        return;
    }
    // The bound is LZ4's worst-case output size, which matters for data that does not shrink.
    const int bound = LZ4_compressBound(decompressed);
    char *packed = static_cast<char *>(malloc(static_cast<size_t>(bound)));
    LOG_CHECK(packed != nullptr);
    const int packed_length = LZ4_compress_default(raw, packed, decompressed, bound);
    // raw_length is carried over unchanged because re-stamping works in place on the same number
    // of bytes.
    if (packed_length > 0)
        *new_lz4_buf
            = create_lz4_log_buf(packed, static_cast<uint64_t>(packed_length), lz4_buf->raw_length);
    else
        vex_fatal_log("LZ4_compress_default error");
    free(packed);
    free(raw);
}

// The order of the tests decides the class. For example, 503 is a server error, 403 with a request
// id is a quota error, and 400 is a time error only if the message contains the expiry code,
// otherwise a discard. Network, server, quota and time errors are retried by the outcome handler;
// the other failures are dropped.
int32_t VexStatusToResult(post_log_result *result)
{
    const int32_t status = result->status_code;
    if (status / 100 == 2)
        return LOG_SEND_OK;
    if (status <= 0)
        return LOG_SEND_NETWORK_ERROR;
    // A missing request id outranks the status code, so a 403 without one backs off as a server
    // error and not as a quota error.
    if (status >= 500 || result->request_id == nullptr)
        return LOG_SEND_SERVER_ERROR;
    if (status == 403)
        return LOG_SEND_QUOTA_EXCEED;
    if (status == 401 || status == 404)
        return LOG_SEND_UNAUTHORIZED;
    // The search is bounded by sdslen, so error_message must be an sds string, not a plain C
    // string.
    if (result->error_message != nullptr
        && memmem(result->error_message, sdslen(result->error_message), LOGE_TIME_EXPIRED,
                  strlen(LOGE_TIME_EXPIRED))
            != nullptr)
        return LOG_SEND_TIME_ERROR;
    return LOG_SEND_DISCARD_ERROR;
}

// One class of retried failures: first back-off, doubling while below the cap.
static int32_t _retry_backoff(send_error_info *error_info, int32_t send_class, int32_t first_ms,
                              int32_t double_below, int64_t now, bool *give_up)
{
    *give_up = false;
    // The same class again continues its run: the wait may double, while first_error_time stays at
    // the run's first failure.
    if (error_info->last_send_error == send_class) {
        // The test precedes the doubling, so the last step may pass the limit. Quota waits run
        // 3000, 6000, 12000, 24000, 48000 and then stay at 96000 ms.
        if (error_info->last_sleep_ms < double_below)
            error_info->last_sleep_ms *= 2;
        if (now - error_info->first_error_time > LOG_SEND_GIVE_UP_SEC)
            *give_up = true;
    } else {
        // Another class starts a new run, with its own first wait and a new give-up clock.
        error_info->last_send_error = send_class;
        error_info->last_sleep_ms = first_ms;
        error_info->first_error_time = now;
    }
    return error_info->last_sleep_ms;
}

// Runs once per attempt and returns the milliseconds to wait before the next one, or 0 when the
// buffer is finished. The callback fires for each attempt, including those that will be retried.
int32_t log_producer_on_send_done(log_producer_send_param *send_param, post_log_result *result,
                                  send_error_info *error_info)
{
    const int32_t send_result = VexStatusToResult(result);
    log_producer_manager *manager = send_param->manager;
    log_producer_config *config = send_param->config;
    lz4_log_buf *buf = send_param->log_buf;

    if (manager->send_done_function != nullptr) {
        // Idle means nothing is waiting in the ring or either queue. The busy count may be 1
        // because the sender thread running this code has already counted itself.
        const bool idle = manager->ring_write.load() == manager->ring_read.load()
            && log_queue_size(manager->loggroup_queue) == 0
            && (manager->sender_data_queue == nullptr
                || (log_queue_size(manager->sender_data_queue) == 0
                    && manager->busy_senders.load() <= 1));
        // Send class 1 maps to LOG_PRODUCER_SEND_NETWORK_ERROR itself, class 2 to the next value
        // and so on. The public codes must therefore stay consecutive and in the order of the send
        // classes.
        const log_producer_result code = send_result == LOG_SEND_OK
            ? LOG_PRODUCER_OK
            : LOG_PRODUCER_SEND_NETWORK_ERROR + send_result - 1;
        manager->send_done_function(config->logstore, code, buf->raw_length, buf->length,
                                    result->request_id, result->error_message, idle ? 1 : 0,
                                    manager->user_param);
    }

    const int64_t now = log_now_sec();
    bool give_up = false;
    switch (send_result) {
    case LOG_SEND_NETWORK_ERROR:
    case LOG_SEND_SERVER_ERROR: {
        // Network and server failures share one retry state.
        const int32_t sleep_ms
            = _retry_backoff(error_info, LOG_SEND_NETWORK_ERROR, 1000, 3600000, now, &give_up);
        // Leaving the switch here reaches the accounting below, which discards the buffer.
        if (give_up)
            break;
        vex_warn_log("send network error, project : %s, logstore : %s, buffer len : %d, raw len : "
                     "%d, code : %d, error msg : %s",
                     config->project, config->logstore, static_cast<int>(buf->length),
                     static_cast<int>(buf->raw_length), result->status_code,
                     text_or_empty(result->error_message));
        return sleep_ms;
    }
    case LOG_SEND_QUOTA_EXCEED: {
        // Quota refusals start at a longer wait than network errors but stop doubling much
        // earlier.
        const int32_t sleep_ms
            = _retry_backoff(error_info, LOG_SEND_QUOTA_EXCEED, 3000, 60000, now, &give_up);
        if (give_up)
            break;
        vex_warn_log("send quota error, project : %s, logstore : %s, buffer len : %d, raw len : "
                     "%d, code : %d, error msg : %s",
                     config->project, config->logstore, static_cast<int>(buf->length),
                     static_cast<int>(buf->raw_length), result->status_code,
                     text_or_empty(result->error_message));
        return sleep_ms;
    }
    case LOG_SEND_TIME_ERROR:
        // Re-stamped retries every 3 s, given up like the other classes: a clock that the
        // service keeps refusing must not hold a sender for ever.
        _retry_backoff(error_info, LOG_SEND_TIME_ERROR, 3000, 0, now, &give_up);
        if (give_up)
            break;
        // A doubling limit of 0 keeps the helper from ever doubling, so the wait stays fixed.
        error_info->last_sleep_ms = 3000;
        return 3000;
    // Success, unauthorized and discard need no further attempt and go straight to the accounting.
    default:
        break;
    }

    CS_ENTER(manager->lock);
    // The amount released is the stored buffer's length, not that of a re-stamped copy, whose
    // compressed size may differ; it has to match what was added. fetch_sub returns the old total,
    // hence the second subtraction: 5000 buffered less 1200 gives 3800.
    const uint32_t total = manager->total_buffer_size.fetch_sub(static_cast<uint32_t>(buf->length))
        - static_cast<uint32_t>(buf->length);
    CS_LEAVE(manager->lock);
    if (send_result == LOG_SEND_OK)
        vex_debug_log("send success, project : %s, logstore : %s, buffer len : %d, raw len : %d, "
                      "total buffer : %d,code : %d, error msg : %s",
                      config->project, config->logstore, static_cast<int>(buf->length),
                      static_cast<int>(buf->raw_length), static_cast<int>(total),
                      result->status_code, text_or_empty(result->error_message));
    else
        vex_warn_log("send fail, discard data, project : %s, logstore : %s, buffer len : %d, raw "
                     "len : %d, total buffer : %d,code : %d, error msg : %s",
                     config->project, config->logstore, static_cast<int>(buf->length),
                     static_cast<int>(buf->raw_length), static_cast<int>(total),
                     result->status_code, text_or_empty(result->error_message));
    return 0;
}

void *log_producer_send_fun(void *param)
{
    log_producer_send_param *send_param = static_cast<log_producer_send_param *>(param);
    if (send_param->magic_num != LOG_PRODUCER_SEND_MAGIC_NUM) {
        vex_fatal_log("invalid send param, magic num not found, num 0x%x", send_param->magic_num);
        return nullptr;
    }
    log_producer_manager *manager = send_param->manager;
    log_producer_config *config = send_param->config;
    send_error_info error_info{};

    for (;;) {
        if (manager->shutdown.load() != 0) {
            vex_info_log("send fail but shutdown signal received, force exit");
            if (manager->send_done_function != nullptr)
                manager->send_done_function(
                    config->logstore, LOG_PRODUCER_SEND_EXIT_BUFFERED,
                    send_param->log_buf->raw_length, send_param->log_buf->length, nullptr,
                    "producer is being destroyed, producer has no time to send this buffer out", 0,
                    manager->user_param);
            break;
        }

        const uint32_t now = static_cast<uint32_t>(log_now_sec());
        lz4_log_buf *rebuilt = nullptr;
        if (static_cast<uint32_t>(now - send_param->builder_time) > 600
            || send_param->builder_time > now
            || error_info.last_send_error == LOG_SEND_TIME_ERROR) {
            _rebuild_time(send_param->log_buf, config->compress_type == 1, &rebuilt);
            send_param->builder_time = now;
        }
        lz4_log_buf *send_buf = rebuilt != nullptr ? rebuilt : send_param->log_buf;

        log_post_option option;
        option.interface = config->net_interface;
        option.connect_timeout = config->connect_timeout_sec;
        option.operation_timeout = config->send_timeout_sec;
        option.compress_type = config->compress_type;

        sds access_id = nullptr;
        sds access_key = nullptr;
        sds token = nullptr;
        log_producer_config_get_security(config, &access_id, &access_key, &token);
        post_log_result *result
            = post_logs_from_lz4buf(config->endpoint, access_id, access_key,
                                    token != nullptr && sdslen(token) > 0 ? token : nullptr,
                                    config->project, config->logstore, send_buf, &option);
        if (access_key != nullptr)
            memset(access_key, 0, sdslen(access_key));
        sdsfree(access_id);
        sdsfree(access_key);
        sdsfree(token);

        const int32_t sleep_ms = log_producer_on_send_done(send_param, result, &error_info);
        post_log_result_destroy(result);
        free_lz4_log_buf(rebuilt);
        if (sleep_ms <= 0)
            break;

        const int64_t steps = (static_cast<int64_t>(sleep_ms) + 99) / 100;
        const int64_t step_us = log_backoff_step_us();
        for (int64_t i = 0; i < steps; ++i) {
            log_sleep_us(step_us);
            if (manager->shutdown.load() != 0 || manager->network_recover.load() != 0)
                break;
        }
        if (manager->network_recover.load() != 0)
            manager->network_recover.store(0);
    }

    destroy_log_producer_send_param(send_param);
    manager->pending_buffers.fetch_sub(1);
    return nullptr;
}

// Sends on the calling thread. The return value says nothing about delivery; the outcome is
// reported only through the send-done callback.
log_producer_result log_producer_send_data(log_producer_send_param *send_param)
{
    log_producer_send_fun(send_param);
    return LOG_PRODUCER_OK;
}

// Thread body. It leaves at once without a sender queue, and after shutdown it takes no more
// items, so whatever is still queued stays there.
void *log_producer_send_thread(void *param)
{
    log_producer_manager *manager = static_cast<log_producer_manager *>(param);
    if (manager->sender_data_queue == nullptr)
        return nullptr;
    while (manager->shutdown.load() == 0) {
        // The short timeout limits how long an idle thread takes to notice shutdown.
        void *send_param = log_queue_pop(manager->sender_data_queue, 30);
        if (send_param == nullptr)
            continue;
        // A popped buffer no longer shows in the queue size, so this count keeps it visible to the
        // idle test of other senders.
        manager->busy_senders.fetch_add(1);
        log_producer_send_fun(send_param);
        manager->busy_senders.fetch_sub(1);
    }
    return nullptr;
}
