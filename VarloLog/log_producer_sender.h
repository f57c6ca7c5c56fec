#pragma once

// Sender threads: post each serialised group, classify the outcome, report it to the
// send-done callback and retry with back-off until delivered, refused, given up or destroyed.

#include "log_api.h"
#include "log_producer_manager.h"

#include <cstdint>

inline constexpr char LOGE_SERVER_BUSY[] = "ServerBusy";
inline constexpr char LOGE_INTERNAL_SERVER_ERROR[] = "InternalServerError";
inline constexpr char LOGE_UNAUTHORIZED[] = "Unauthorized";
inline constexpr char LOGE_WRITE_QUOTA_EXCEED[] = "WriteQuotaExceed";
inline constexpr char LOGE_SHARD_WRITE_QUOTA_EXCEED[] = "ShardWriteQuotaExceed";
inline constexpr char LOGE_TIME_EXPIRED[] = "RequestTimeExpired";

// Send classes.
inline constexpr int32_t LOG_SEND_OK = 0;
inline constexpr int32_t LOG_SEND_NETWORK_ERROR = 1;
inline constexpr int32_t LOG_SEND_QUOTA_EXCEED = 2;
inline constexpr int32_t LOG_SEND_UNAUTHORIZED = 3;
inline constexpr int32_t LOG_SEND_SERVER_ERROR = 4;
inline constexpr int32_t LOG_SEND_DISCARD_ERROR = 5;
inline constexpr int32_t LOG_SEND_TIME_ERROR = 6;

// Retries of one failing class end once this much time has passed since its first failure.
inline constexpr int64_t LOG_SEND_GIVE_UP_SEC = 6 * 3600;

struct send_error_info
{
    int32_t last_send_error;
    int32_t last_sleep_ms;
    int64_t first_error_time;
};

void *log_producer_send_thread(void *param);
void *log_producer_send_fun(void *send_param);
log_producer_result log_producer_send_data(log_producer_send_param *send_param);
int32_t log_producer_on_send_done(log_producer_send_param *send_param, post_log_result *result,
                                  send_error_info *error_info);
int32_t VexStatusToResult(post_log_result *result);
// Re-stamped copy of the buffer (every log time set to now); *new_buf stays unchanged when it
// cannot be made. A compressed body is decompressed, checked against raw_length, re-stamped
// and compressed again; a plain body is re-stamped directly.
void _rebuild_time(lz4_log_buf *lz4_buf, int32_t compressed, lz4_log_buf **new_lz4_buf);
