#pragma once

// One signed write request of a serialised log group to the cloud log service, and the
// digests it is built from.

#include "log_builder.h"
#include "sds.h"

#include <mbedtls/md.h>
#include <mbedtls/sha1.h>

#include <cstddef>
#include <cstdint>

struct post_log_result
{
    int32_t status_code; // HTTP status; -libcurl code on failure; -2 unreadable; 0 no handle
    sds error_message; // answer body (capped), or libcurl's error text
    sds request_id; // last answer header line beginning with "x-log-", whole
};

struct log_post_option
{
    char *interface;
    int32_t connect_timeout;
    int32_t operation_timeout;
    int32_t compress_type; // 1: the body is LZ4
};
typedef log_post_option post_option;

// The most answer body kept per request.
inline constexpr size_t LOG_MAX_ANSWER_BODY = 64 * 1024;

post_log_result *post_logs_from_lz4buf(const char *endpoint, const char *accesskeyId,
                                       const char *accessKey, const char *stsToken,
                                       const char *project, const char *logstore,
                                       lz4_log_buf *buffer, log_post_option *option);
void post_log_result_destroy(post_log_result *result);

// Shutdown deadline on the steady clock (log_steady_ms), 0 for none: a transfer still running
// at that moment is aborted, so that the producer's teardown stays bounded.
void log_set_transfer_deadline(int64_t steady_ms);
int64_t log_transfer_deadline(void);
int64_t log_steady_ms(void);

// Current UTC time as "Fri, 01 Jan 2021 00:00:00 GMT" (English names whatever the locale).
int get_now_time_str(char *buffer, int bufLen);
// Any time as above; used by get_now_time_str.
int format_gmt_time_str(int64_t seconds, char *buffer, int bufLen);

extern const char g_hex_hash[];
void md5_to_string(const char *buffer, int bufLen, char *md5);
int signature_to_base64(const char *sig, int sigLen, const char *key, int keyLen, char *base64);
int vex_base64_encode(const unsigned char *in, int inLen, char *out);

// SHA-1 and HMAC-SHA1 over mbedtls. Lengths are in bits and must be whole bytes; a partial
// byte is not hashed (the digest is then all zero bytes).
inline constexpr int SHA1_HASH_BITS = 160;
inline constexpr int SHA1_HASH_BYTES = 20;
inline constexpr int SHA1_BLOCK_BITS = 512;
inline constexpr int SHA1_BLOCK_BYTES = 64;

struct sha1_ctx_t
{
    mbedtls_sha1_context sha;
    bool failed;
};
typedef uint8_t sha1_hash_t[SHA1_HASH_BYTES];

void sha1_init(sha1_ctx_t *state);
void sha1_nextBlock(sha1_ctx_t *state, const void *block);
void sha1_lastBlock(sha1_ctx_t *state, const void *block, uint16_t length_b);
void sha1_ctx2hash(void *dest, sha1_ctx_t *state);
void sha1(void *dest, const void *msg, uint32_t length_b);

struct hmac_sha1_ctx_t
{
    mbedtls_md_context_t md;
    bool failed;
};

void hmac_sha1_init(hmac_sha1_ctx_t *s, const void *key, uint16_t keylength_b);
void hmac_sha1_nextBlock(hmac_sha1_ctx_t *s, const void *block);
void hmac_sha1_lastBlock(hmac_sha1_ctx_t *s, const void *block, uint16_t length_b);
void hmac_sha1_final(void *dest, hmac_sha1_ctx_t *s); // also releases the context
void hmac_sha1(void *dest, const void *key, uint16_t keylength_b, const void *msg,
               uint32_t msglength_b);

// libcurl callbacks; both return size * count.
size_t header_callback(void *ptr, size_t size, size_t nmemb, void *stream);
size_t write_data(void *ptr, size_t size, size_t nmemb, void *stream);
