#pragma once

// The producer manager: the open log group, the queue of closed groups, the flusher thread
// that completes and serialises them, the ring of serialised groups waiting for a sender, the
// sender queue and the byte accounting that refuses logs when too much is buffered.

#include "log_builder.h"
#include "log_producer_config.h"
#include "log_queue.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t LOG_PRODUCER_SEND_MAGIC_NUM = 0x1b35487a;

struct log_producer_send_param;

struct log_producer_manager
{
    log_producer_config *config;
    std::atomic<int32_t> shutdown;
    std::atomic<int32_t> network_recover;
    // Changed under lock only; the add operation reads it without the lock.
    std::atomic<uint32_t> total_buffer_size;
    log_queue *loggroup_queue;
    log_queue *sender_data_queue;
    pthread_t *send_threads;
    pthread_t flush_thread;
    CRITICALSECTION lock;
    COND flush_cond;
    log_group *current_group;
    int64_t first_log_time;
    sds source;
    sds pack_prefix;
    uint32_t pack_index;
    send_done_callback send_done_function;
    void *user_param;
    log_producer_send_param **send_param_ring;
    uint64_t ring_size;
    std::atomic<uint64_t> ring_read;
    std::atomic<uint64_t> ring_write;
    std::atomic<int64_t> busy_senders;
    // Closed groups and serialised buffers not yet finished: queued, in the ring, in the sender
    // queue or inside a send, its retries included.
    std::atomic<int64_t> pending_buffers;
};

struct log_producer_send_param
{
    log_producer_config *config;
    log_producer_manager *manager;
    lz4_log_buf *log_buf;
    uint32_t magic_num;
    uint32_t builder_time;
};

// Queue capacity q: max_buffer_limit / (packet_log_bytes + 1) + 10, kept within [32, 1024].
int32_t log_producer_manager_queue_size(const log_producer_config *config);

log_producer_manager *create_log_producer_manager(log_producer_config *producer_config);
void destroy_log_producer_manager(log_producer_manager *manager);

log_producer_result log_producer_manager_add_log(log_producer_manager *producer_manager,
                                                 int32_t pair_count, const char *const *keys,
                                                 const size_t *key_lens, const char *const *values,
                                                 const size_t *val_lens, int flush);
// Sends a ready buffer at once on the calling thread; it counts as buffered until it is done.
log_producer_result log_producer_manager_send_raw_buffer(log_producer_manager *producer_manager,
                                                         size_t log_bytes, size_t compressed_bytes,
                                                         const unsigned char *raw_buffer);

log_producer_send_param *create_log_producer_send_param(log_producer_config *producer_config,
                                                        log_producer_manager *producer_manager,
                                                        lz4_log_buf *log_buf,
                                                        uint32_t builder_time);
// Frees the buffer and the parameter.
void destroy_log_producer_send_param(log_producer_send_param *param);

// Pack prefix: the first 8 bytes of the logstore name's MD5 digest as 16 upper-case hex digits
// (the source is not used); nullptr when it cannot be made.
sds _get_pack_id(const char *configName, const char *source);

void *log_producer_flush_thread(void *param);
