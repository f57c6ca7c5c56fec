#pragma once

// The program's log producer: started once with the installation's log service settings; the
// rest of the program posts usage records through the two post operations.

#include "log_producer_client.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr char LOGSTORE_NAME[] = "verbose";

// The program's one producer; empty until log_producer_init succeeds.
extern std::atomic<log_producer *> producer;

// 0 on success; -1 when the environment cannot be set up; -2 when the configuration is refused
// (a setting missing) and no producer is made.
int32_t log_producer_init(void);
void log_producer_deinit(void);
// The same within about timeout_ms: until then every buffer is sent and retried as while
// running; a transfer still running then is aborted. The number of buffers (batches of records)
// given up unsent, 0 when everything was sent.
int32_t log_producer_deinit_within(int32_t timeout_ms);

// Prints one line about a send attempt to standard output; returns what the print returns.
int on_log_send_done(const char *config_name, log_producer_result result, size_t log_bytes,
                     size_t compressed_bytes, const char *req_id, const char *error_message,
                     int32_t idle, void *user_param);

// Adds one log of pair_count key/value byte strings (copied before returning). -1 without a
// producer, -2 without its client, otherwise LOG_PRODUCER_OK, LOG_PRODUCER_INVALID or
// LOG_PRODUCER_DROP_ERROR.
int32_t log_producer_post_logs_with_len(int32_t pair_count, const char *const *keys,
                                        const size_t *key_lengths, const char *const *values,
                                        const size_t *value_lengths, int flush);

// Sixteen zero-terminated key/value pairs: 0 on success, -1 without a producer, -2 without its
// client, -3 when the producer refuses the log.
int32_t log_producer_post_logs_16pair(const char *key1, const char *value1, const char *key2,
                                      const char *value2, const char *key3, const char *value3,
                                      const char *key4, const char *value4, const char *key5,
                                      const char *value5, const char *key6, const char *value6,
                                      const char *key7, const char *value7, const char *key8,
                                      const char *value8, const char *key9, const char *value9,
                                      const char *key10, const char *value10, const char *key11,
                                      const char *value11, const char *key12, const char *value12,
                                      const char *key13, const char *value13, const char *key14,
                                      const char *value14, const char *key15, const char *value15,
                                      const char *key16, const char *value16);
