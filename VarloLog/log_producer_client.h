/*
 * Declares the handle a program holds and the calls made through it. A producer is created from a
 * config, and its client is then fetched to add logs. Destroying the producer deletes the client
 * as well, so a fetched client pointer must not be used after that.
 */
#pragma once

// The producer handle, its client and the library environment.

#include "log_producer_config.h"

#include <cstddef>
#include <cstdint>

struct log_producer_manager;

struct log_producer_client
{
    // 1 while logs are accepted; atomic because adding threads read it while another thread may
    // clear it.
    std::atomic<int32_t> valid_flag;
    log_producer_manager *private_data;
    log_producer_config *config;
};

struct log_producer
{
    log_producer_client *root_client;
};

log_producer_result log_producer_env_init(void);
void log_producer_env_destroy(void);

// Takes ownership of config when it returns a handle.
log_producer *create_log_producer(log_producer_config *config, send_done_callback send_done,
                                  void *user_param);
void destroy_log_producer(log_producer *producer);
log_producer_client *get_log_producer_client(log_producer *producer, const char *config_name);

// kv_count is the number of strings that follow, twice the number of pairs.
log_producer_result log_producer_client_add_log(log_producer_client *client, int32_t kv_count, ...);
log_producer_result log_producer_client_add_log_with_len(
    log_producer_client *client, int32_t pair_count, const char *const *keys,
    const size_t *key_lens, const char *const *values, const size_t *value_lens, int flush);
log_producer_result log_producer_client_add_raw_log_buffer(log_producer_client *client,
                                                           size_t log_bytes,
                                                           size_t compressed_bytes,
                                                           const unsigned char *raw_buffer);
void log_producer_client_network_recover(log_producer_client *client);
