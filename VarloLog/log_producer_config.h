#pragma once

// The producer's configuration: every field with its default, setters that ignore values out
// of range, and the validity test applied when a producer is created.

#include "log_define.h"
#include "log_multi_thread.h"
#include "sds.h"

#include <cstddef>
#include <cstdint>

struct log_producer_config_tag
{
    sds key;
    sds value;
};

struct log_producer_config
{
    sds endpoint;
    sds project;
    sds logstore;
    sds access_id;
    sds access_key;
    sds security_token;
    sds topic;
    sds source;
    CRITICALSECTION security_token_lock;
    log_producer_config_tag *tags;
    int32_t tag_capacity;
    int32_t tag_count;

    int32_t send_thread_count;
    int32_t packet_timeout;
    int32_t packet_log_count;
    int32_t packet_log_bytes;
    int32_t max_buffer_limit;

    sds net_interface;
    int32_t connect_timeout_sec;
    int32_t send_timeout_sec;
    int32_t destroy_flusher_wait_sec;
    int32_t destroy_sender_wait_sec;
    int32_t compress_type;
};

// Called after every send attempt and for every buffer given up at destroy: logstore name,
// result code, raw size, body size, request id and error message (both may be absent), 1 when
// nothing else waits or is in flight, and the user value given to create_log_producer.
typedef int (*send_done_callback)(const char *config_name, log_producer_result result,
                                  size_t log_bytes, size_t compressed_bytes, const char *req_id,
                                  const char *error_message, int32_t idle, void *user_param);

log_producer_config *create_log_producer_config(void);
void destroy_log_producer_config(log_producer_config *config);

void log_producer_config_set_endpoint(log_producer_config *config, const char *endpoint);
void log_producer_config_set_project(log_producer_config *config, const char *project);
void log_producer_config_set_logstore(log_producer_config *config, const char *logstore);
void log_producer_config_set_access_id(log_producer_config *config, const char *access_id);
void log_producer_config_set_access_key(log_producer_config *config, const char *access_key);
void log_producer_config_set_topic(log_producer_config *config, const char *topic);
void log_producer_config_set_source(log_producer_config *config, const char *source);
void log_producer_config_set_net_interface(log_producer_config *config, const char *net_interface);
void log_producer_config_add_tag(log_producer_config *config, const char *key, const char *value);

void log_producer_config_set_send_thread_count(log_producer_config *config, int32_t thread_count);
void log_producer_config_set_packet_timeout(log_producer_config *config, int32_t time_out_ms);
void log_producer_config_set_packet_log_count(log_producer_config *config, int32_t log_count);
void log_producer_config_set_packet_log_bytes(log_producer_config *config, int32_t log_bytes);
// Ignores negative values and values above 2^31 - 1.
void log_producer_config_set_max_buffer_limit(log_producer_config *config,
                                              int64_t max_buffer_bytes);
void log_producer_config_set_connect_timeout_sec(log_producer_config *config,
                                                 int32_t connect_timeout_sec);
void log_producer_config_set_send_timeout_sec(log_producer_config *config,
                                              int32_t send_timeout_sec);
void log_producer_config_set_destroy_flusher_wait_sec(log_producer_config *config,
                                                      int32_t destroy_flusher_wait_sec);
void log_producer_config_set_destroy_sender_wait_sec(log_producer_config *config,
                                                     int32_t destroy_sender_wait_sec);
void log_producer_config_set_compress_type(log_producer_config *config, int32_t compress_type);

void log_producer_config_reset_security_token(log_producer_config *config, const char *access_id,
                                              const char *access_key, const char *security_token);
// Copies the credentials for one send attempt; the caller frees the copies.
void log_producer_config_get_security(log_producer_config *config, sds *access_id, sds *access_key,
                                      sds *security_token);

int log_producer_config_is_valid(log_producer_config *config);
bool is_log_producer_result_ok(log_producer_result rst);
