#include "log_producer_manager.h"

#include "log_api.h"
#include "log_producer_sender.h"

#include <mbedtls/md5.h>

#include <cstdlib>
#include <cstring>

// Length of the group queue, roughly the number of full packets that fit the buffer limit plus 10,
// kept within 32 to 1024. With the defaults, 67108864 / 3145729 is 21, plus 10 is 31, raised to
// 32; the ring and the sender queue then get 64 places each.
int32_t log_producer_manager_queue_size(const log_producer_config *config)
{
    // The 1 added to the divisor avoids a division by zero, as packet_log_bytes may be 0, and the
    // 64-bit type keeps that addition from overflowing at the largest setting.
    int64_t q = static_cast<int64_t>(config->max_buffer_limit)
            / (static_cast<int64_t>(config->packet_log_bytes) + 1)
        + 10;
    if (q < 32)
        q = 32;
    if (q > 1024)
        q = 1024;
    return static_cast<int32_t>(q);
}

// Builds a prefix of 16 characters from the first 8 bytes of the MD5 of configName, so the same
// name gives the same prefix each time. Returns null on failure, and the manager then falls back
// to random digits.
sds _get_pack_id(const char *configName, const char *source)
{
    unsigned char digest[16];
    if (mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(configName), strlen(configName),
                        digest)
        != 0)
        return nullptr;
    sds prefix = sdsnewEmpty(32);
    if (prefix == nullptr)
        return nullptr;
    char hex[17];
    for (int i = 0; i < 8; ++i) {
        // High half of the byte first: 0x4A picks entries 4 and 10 of the table.
        hex[2 * i] = g_hex_hash[digest[i] >> 4];
        hex[2 * i + 1] = g_hex_hash[digest[i] & 0x0F];
    }
    hex[16] = '\0';
    return sdscpylen(prefix, hex, 16);
}

static sds _random_pack_prefix(void)
{
    srand(static_cast<unsigned>(log_now_sec()));
    char digits[17];
    for (int i = 0; i < 16; ++i)
        digits[i] = static_cast<char>('0' + rand() % 10);
    digits[16] = '\0';
    return sdsnew(digits);
}

log_producer_send_param *create_log_producer_send_param(log_producer_config *producer_config,
                                                        log_producer_manager *producer_manager,
                                                        lz4_log_buf *log_buf, uint32_t builder_time)
{
    // malloc leaves the memory unset, so a field added to the struct must also be assigned here.
    // The param owns log_buf from now on, but only borrows config and manager, which must outlive
    // it.
    log_producer_send_param *param
        = static_cast<log_producer_send_param *>(malloc(sizeof(log_producer_send_param)));
    LOG_CHECK(param != nullptr);
    param->config = producer_config;
    param->manager = producer_manager;
    param->log_buf = log_buf;
    param->magic_num = LOG_PRODUCER_SEND_MAGIC_NUM;
    param->builder_time = builder_time;
    return param;
}

void destroy_log_producer_send_param(log_producer_send_param *param)
{
    if (param == nullptr)
        return;
    free_lz4_log_buf(param->log_buf);
    free(param);
}

// Queues a closed group for the flusher, or drops it when the queue is full. Called with the
// manager's lock held unless take_lock is set.
static void _push_closed_group(log_producer_manager *manager, log_group *group, bool take_lock)
{
    const uint64_t estimated = group->estimated_size;
    manager->pending_buffers.fetch_add(1);
    if (log_queue_push(manager->loggroup_queue, group) != 0) {
        manager->pending_buffers.fetch_sub(1);
        vex_error_log(
            "try push loggroup to flusher failed, force drop this log group, error code : %d", -1);
        log_group_destroy(group);
        return;
    }
    if (take_lock)
        CS_ENTER(manager->lock);
    manager->total_buffer_size.fetch_add(static_cast<uint32_t>(estimated));
    if (take_lock)
        CS_LEAVE(manager->lock);
    COND_SIGNAL(manager->flush_cond);
}

// Closes the open group once it is older than the packet time-out.
static void _try_flush_loggroup(log_producer_manager *manager)
{
    const int64_t now = log_now_sec();
    CS_ENTER(manager->lock);
    log_group *group = manager->current_group;
    // Both sides are whole seconds and equality still waits: with a time-out of 3000 the group is
    // closed here at an age of 4. log_producer_manager_add_log already closes it at 3 when a log
    // arrives.
    if (group == nullptr
        || now - manager->first_log_time <= manager->config->packet_timeout / 1000) {
        CS_LEAVE(manager->lock);
        return;
    }
    // Detached under the lock, so adding threads open a new group and no one else touches this one
    // while it is pushed without the lock.
    manager->current_group = nullptr;
    CS_LEAVE(manager->lock);
    vex_debug_log("try push loggroup to flusher, size : %d, status : %d",
                  static_cast<int>(group->estimated_size), static_cast<int>(group->log_count));
    _push_closed_group(manager, group, true);
}

// Completes and serialises one closed group into the ring.
static void _serialize_group(log_producer_manager *manager, log_group *group)
{
    log_producer_config *config = manager->config;
    CS_ENTER(manager->lock);
    manager->total_buffer_size.fetch_sub(static_cast<uint32_t>(group->estimated_size));
    CS_LEAVE(manager->lock);

    for (int32_t i = 0; i < config->tag_count; ++i)
        add_tag(group, config->tags[i].key, sdslen(config->tags[i].key), config->tags[i].value,
                sdslen(config->tags[i].value));
    if (config->topic != nullptr)
        add_topic(group, config->topic, sdslen(config->topic));
    add_source(group, manager->source, sdslen(manager->source));
    add_pack_id(group, manager->pack_prefix, sdslen(manager->pack_prefix), manager->pack_index++);

    lz4_log_buf *buf = config->compress_type == 1
        ? serialize_to_proto_buf_with_malloc_lz4(group)
        : serialize_to_proto_buf_with_malloc_no_lz4(group);
    if (buf == nullptr) {
        vex_error_log("serialize loggroup to proto buf with lz4 failed");
        manager->pending_buffers.fetch_sub(1);
        return;
    }
    CS_ENTER(manager->lock);
    const uint32_t total = manager->total_buffer_size.fetch_add(static_cast<uint32_t>(buf->length))
        + static_cast<uint32_t>(buf->length);
    CS_LEAVE(manager->lock);
    vex_debug_log(
        "push loggroup to sender, config %s, loggroup size %d, lz4 size %d, now buffer size %d",
        config->logstore, static_cast<int>(buf->raw_length), static_cast<int>(buf->length),
        static_cast<int>(total));
    log_producer_send_param *param
        = create_log_producer_send_param(config, manager, buf, group->create_time);
    const uint64_t slot = manager->ring_write.load() % manager->ring_size;
    manager->send_param_ring[slot] = param;
    manager->ring_write.fetch_add(1);
}

// Body of the one flusher thread. Each pass waits briefly, serialises queued groups while the ring
// has room, closes an aged open group and moves buffers on. It stops at shutdown without emptying
// anything; destroy_log_producer_manager deals with what is left.
void *log_producer_flush_thread(void *param)
{
    log_producer_manager *manager = static_cast<log_producer_manager *>(param);
    vex_info_log("start run flusher thread, config : %s", manager->config->logstore);
    while (manager->shutdown.load() == 0) {
        CS_ENTER(manager->lock);
        // Checked again under the lock because destruction signals under the same lock after
        // setting shutdown: the thread either sees the flag here or is already waiting when the
        // signal comes.
        if (manager->shutdown.load() == 0)
            COND_WAIT_TIME(manager->flush_cond, manager->lock, 100);
        CS_LEAVE(manager->lock);

        while (manager->ring_write.load() - manager->ring_read.load() < manager->ring_size) {
            log_group *group = static_cast<log_group *>(log_queue_trypop(manager->loggroup_queue));
            if (group == nullptr)
                break;
            _serialize_group(manager, group);
            log_group_destroy(group);
        }

        // Runs after the queue was drained, so a group closed here is serialised in the next pass
        // at the earliest.
        _try_flush_loggroup(manager);

        if (manager->sender_data_queue == nullptr) {
            // Without sender threads this thread sends, one buffer per pass, so that it returns to
            // the group queue between sends.
            if (manager->ring_write.load() > manager->ring_read.load()) {
                const uint64_t slot = manager->ring_read.load() % manager->ring_size;
                log_producer_send_param *send_param = manager->send_param_ring[slot];
                // The slot is released before the send, so the ring no longer refers to the param
                // while it is being sent.
                manager->send_param_ring[slot] = nullptr;
                manager->ring_read.fetch_add(1);
                log_producer_send_data(send_param);
            }
        } else {
            while (manager->ring_write.load() > manager->ring_read.load()
                   && !log_queue_isfull(manager->sender_data_queue)) {
                const uint64_t slot = manager->ring_read.load() % manager->ring_size;
                // A failed push leaves the buffer in its slot and the read count unchanged, so the
                // next pass tries it again in the same order.
                if (log_queue_push(manager->sender_data_queue, manager->send_param_ring[slot]) != 0)
                    break;
                manager->send_param_ring[slot] = nullptr;
                manager->ring_read.fetch_add(1);
            }
        }
    }
    vex_info_log("exit flusher thread, config : %s", manager->config->logstore);
    return nullptr;
}

// May run only when no thread uses the manager any more. The config is not freed here; it stays
// with whoever created the manager.
static void _free_manager_parts(log_producer_manager *manager)
{
    log_queue_destroy(manager->loggroup_queue);
    log_queue_destroy(manager->sender_data_queue);
    free(manager->send_threads);
    free(manager->send_param_ring);
    DeleteCond(manager->flush_cond);
    ReleaseCriticalSection(manager->lock);
    sdsfree(manager->source);
    sdsfree(manager->pack_prefix);
    delete manager;
}

log_producer_manager *create_log_producer_manager(log_producer_config *producer_config)
{
    vex_debug_log("create log producer manager : %s", producer_config->logstore);
    // The braces zero the plain members, so the failure path can tell which optional parts were
    // never made.
    log_producer_manager *manager = new log_producer_manager{};
    manager->config = producer_config;

    const int32_t q = log_producer_manager_queue_size(producer_config);
    manager->loggroup_queue = log_queue_create(q);
    manager->ring_size = static_cast<uint64_t>(q) * 2;
    manager->send_param_ring = static_cast<log_producer_send_param **>(
        calloc(manager->ring_size, sizeof(log_producer_send_param *)));
    LOG_CHECK(manager->send_param_ring != nullptr);

    manager->source = producer_config->source != nullptr ? sdsdup(producer_config->source)
                                                         : sdsnew("undefined");
    // A name hash is preferred; the random digits only replace it when it cannot be made.
    manager->pack_prefix = _get_pack_id(producer_config->logstore, manager->source);
    if (manager->pack_prefix == nullptr)
        manager->pack_prefix = _random_pack_prefix();
    LOG_CHECK(manager->source != nullptr && manager->pack_prefix != nullptr);

    manager->lock = CreateCriticalSection();
    manager->flush_cond = CreateCond();

    const int32_t senders = producer_config->send_thread_count;
    int32_t started = 0;
    bool failed = false;
    if (senders > 0) {
        manager->busy_senders.store(0);
        manager->sender_data_queue = log_queue_create(q * 2);
        manager->send_threads
            = static_cast<pthread_t *>(calloc(static_cast<size_t>(senders), sizeof(pthread_t)));
        LOG_CHECK(manager->send_threads != nullptr);
        // Threads start after the queues, ring, lock and condition exist, as they may use them at
        // once. started counts the successes, so a failure joins just those.
        for (; started < senders; ++started) {
            if (pthread_create(&manager->send_threads[started], nullptr, log_producer_send_thread,
                               manager)
                != 0) {
                failed = true;
                break;
            }
        }
    }
    // The flusher starts last, so if it cannot be created only sender threads have to be joined.
    if (!failed
        && pthread_create(&manager->flush_thread, nullptr, log_producer_flush_thread, manager) != 0)
        failed = true;
    if (failed) {
        // The joins below depend on the sender threads ending once shutdown is set.
        manager->shutdown.store(1);
        for (int32_t i = 0; i < started; ++i)
            pthread_join(manager->send_threads[i], nullptr);
        _free_manager_parts(manager);
        return nullptr;
    }
    return manager;
}

static void _push_last_loggroup(log_producer_manager *manager)
{
    CS_ENTER(manager->lock);
    log_group *group = manager->current_group;
    if (group != nullptr) {
        manager->current_group = nullptr;
        vex_debug_log("try push loggroup to flusher, size : %d, log size %d",
                      static_cast<int>(group->estimated_size),
                      static_cast<int>(group->logs.now_buffer_len));
        // Passes false because the lock is already held here.
        _push_closed_group(manager, group, false);
    }
    CS_LEAVE(manager->lock);
}

// Looks at the group queue, the ring and the sender queue. A group being serialised or a buffer
// already taken for sending is in none of them; the joins during destruction wait for those.
static bool _has_waiting_buffers(log_producer_manager *manager)
{
    return log_queue_size(manager->loggroup_queue) > 0
        || manager->ring_write.load() > manager->ring_read.load()
        || (manager->sender_data_queue != nullptr
            && log_queue_size(manager->sender_data_queue) > 0);
}

void destroy_log_producer_manager(log_producer_manager *manager)
{
    if (manager == nullptr)
        return;
    log_producer_config *config = manager->config;
    _push_last_loggroup(manager);

    vex_info_log("flush out producer loggroup begin");
    int64_t steps
        = (config->destroy_flusher_wait_sec < 1 ? 100 : 100ll * config->destroy_flusher_wait_sec)
        + (config->destroy_sender_wait_sec < 1 ? 100 : 100ll * config->destroy_sender_wait_sec);
    log_sleep_us(10 * 1000);
    // With a shutdown deadline, buffers inside a send count too: their attempts and retries go
    // on as while running until the deadline, and the deadline alone bounds the wait.
    const int64_t deadline = log_transfer_deadline();
    const auto left = [&] {
        return deadline != 0 ? manager->pending_buffers.load() > 0 : _has_waiting_buffers(manager);
    };
    while (left() && (deadline != 0 ? log_steady_ms() < deadline : steps-- > 0))
        log_sleep_us(10 * 1000);
    if (left())
        vex_error_log("try flush out producer loggroup error, force exit, now loggroup %d",
                      log_queue_size(manager->loggroup_queue));
    else
        vex_info_log("flush out producer loggroup success");

    manager->shutdown.store(1);
    CS_ENTER(manager->lock);
    COND_SIGNAL(manager->flush_cond);
    CS_LEAVE(manager->lock);
    vex_info_log("join flush thread begin");
    pthread_join(manager->flush_thread, nullptr);
    vex_info_log("join flush thread success");

    if (manager->send_threads != nullptr) {
        vex_info_log("join sender thread pool begin");
        for (int32_t i = 0; i < config->send_thread_count; ++i)
            pthread_join(manager->send_threads[i], nullptr);
        vex_info_log("join sender thread pool success");
    }

    // Groups never serialised are discarded without a callback.
    while (log_group *group = static_cast<log_group *>(log_queue_trypop(manager->loggroup_queue)))
        log_group_destroy(group);

    if (manager->sender_data_queue != nullptr) {
        vex_info_log("flush out sender queue begin");
        while (void *param = log_queue_trypop(manager->sender_data_queue))
            log_producer_send_fun(param);
    }

    // Serialised buffers still in the ring are discarded without a callback.
    for (uint64_t i = manager->ring_read.load(); i < manager->ring_write.load(); ++i)
        destroy_log_producer_send_param(manager->send_param_ring[i % manager->ring_size]);

    _free_manager_parts(manager);
}

log_producer_result log_producer_manager_add_log(log_producer_manager *producer_manager,
                                                 int32_t pair_count, const char *const *keys,
                                                 const size_t *key_lens, const char *const *values,
                                                 const size_t *val_lens, int flush)
{
    log_producer_manager *manager = producer_manager;
    const log_producer_config *config = manager->config;
    // A quick test without the lock, so the value may be slightly old. It counts closed groups and
    // serialised buffers but not the open group, and a total equal to the limit still passes, so
    // the limit can be overshot.
    if (manager->total_buffer_size.load(std::memory_order_relaxed)
        > static_cast<uint32_t>(config->max_buffer_limit))
        return LOG_PRODUCER_DROP_ERROR;

    CS_ENTER(manager->lock);
    const int64_t now = log_now_sec();
    if (manager->current_group == nullptr) {
        // Tested only when a new group is needed; while one is open, logs still go into it even if
        // the queue is full.
        if (log_queue_isfull(manager->loggroup_queue)) {
            CS_LEAVE(manager->lock);
            return LOG_PRODUCER_DROP_ERROR;
        }
        manager->current_group = log_group_create();
        manager->current_group->manager = manager;
        manager->first_log_time = now;
    }

    log_group *group = manager->current_group;
    add_log_full(group, static_cast<uint32_t>(now), pair_count, keys, key_lens, values, val_lens);

    // Tested after the log is added, so a group may exceed packet_log_bytes by part of its last
    // log. With the default count the 2048th log closes the group, and a time-out below 1000
    // closes it after each log.
    if (flush != 0 || group->estimated_size >= static_cast<uint64_t>(config->packet_log_bytes)
        || now - manager->first_log_time >= config->packet_timeout / 1000
        || group->log_count >= static_cast<uint64_t>(config->packet_log_count)) {
        manager->current_group = nullptr;
        vex_debug_log("try push loggroup to flusher, size : %d, log count %d",
                      static_cast<int>(group->estimated_size), static_cast<int>(group->log_count));
        _push_closed_group(manager, group, false);
    }
    CS_LEAVE(manager->lock);
    // Means that the log was put into a group, not that the group was queued or sent.
    return LOG_PRODUCER_OK;
}

log_producer_result log_producer_manager_send_raw_buffer(log_producer_manager *producer_manager,
                                                         size_t log_bytes, size_t compressed_bytes,
                                                         const unsigned char *raw_buffer)
{
    lz4_log_buf *buf = create_lz4_log_buf(raw_buffer, compressed_bytes, log_bytes);
    // Counted as buffered like any serialised group, so finishing it balances the books.
    CS_ENTER(producer_manager->lock);
    producer_manager->total_buffer_size.fetch_add(static_cast<uint32_t>(compressed_bytes));
    CS_LEAVE(producer_manager->lock);
    producer_manager->pending_buffers.fetch_add(1);
    log_producer_send_param *param = create_log_producer_send_param(
        producer_manager->config, producer_manager, buf, static_cast<uint32_t>(log_now_sec()));
    return log_producer_send_data(param);
}
