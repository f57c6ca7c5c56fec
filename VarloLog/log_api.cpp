#include "log_api.h"

#include "PCurlLibrary.h"
#include "log_define.h"

#include <mbedtls/base64.h>
#include <mbedtls/md5.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char g_hex_hash[] = "0123456789ABCDEF";

// For seconds = 0 the text is "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters, so a buffer of 30
// bytes holds it. A shorter buffer gets a cut but still terminated text, and the length that fits
// is returned; a failure returns 0.
int format_gmt_time_str(int64_t seconds, char *buffer, int bufLen)
{
    // Fixed English names, because strftime() would follow the locale and an HTTP date must not.
    static const char *const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char *const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (buffer == nullptr || bufLen <= 0)
        return 0;
    buffer[0] = '\0';
    const time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0
        || tm.tm_mon > 11)
        return 0;
    const int n = snprintf(buffer, static_cast<size_t>(bufLen),
                           "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday], tm.tm_mday,
                           months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (n < 0)
        return 0;
    return n < bufLen ? n : bufLen - 1;
}

int get_now_time_str(char *buffer, int bufLen)
{
    return format_gmt_time_str(log_now_sec(), buffer, bufLen);
}

// Writes 32 upper-case digits, the high half of each byte first (0xA5 gives "A5"), and no
// terminating zero; the caller adds it.
void md5_to_string(const char *buffer, int bufLen, char *md5)
{
    unsigned char digest[16];
    mbedtls_md5_ret(reinterpret_cast<const unsigned char *>(buffer), static_cast<size_t>(bufLen),
                    digest);
    for (int i = 0; i < 16; ++i) {
        md5[2 * i] = g_hex_hash[digest[i] >> 4];
        md5[2 * i + 1] = g_hex_hash[digest[i] & 0x0F];
    }
}

int vex_base64_encode(const unsigned char *in, int inLen, char *out)
{
    if (inLen <= 0)
        return 0;
    // Four characters for each started group of three bytes, plus the zero that mbedtls writes: 20
    // bytes give 4 * 7 + 1 = 29. Up to 93 input bytes (room 125) fit in stackbuf; 94 need 129 and
    // go to the heap.
    const size_t room = 4 * ((static_cast<size_t>(inLen) + 2) / 3) + 1;
    unsigned char stackbuf[128];
    unsigned char *scratch
        = room <= sizeof stackbuf ? stackbuf : static_cast<unsigned char *>(malloc(room));
    if (scratch == nullptr)
        return 0;
    size_t written = 0;
    if (mbedtls_base64_encode(scratch, room, &written, in, static_cast<size_t>(inLen)) != 0)
        written = 0;
    // The encoder works in scratch because it also writes a terminating zero. out gets just the
    // characters, so it needs no room for that zero and the caller has to terminate the text.
    memcpy(out, scratch, written);
    if (scratch != stackbuf)
        free(scratch);
    return static_cast<int>(written);
}

static bool hmac_sha1_bytes(unsigned char *digest, const void *key, size_t key_len, const void *msg,
                            size_t msg_len)
{
    const mbedtls_md_info_t *info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
    return info != nullptr
        && mbedtls_md_hmac(info, static_cast<const unsigned char *>(key), key_len,
                           static_cast<const unsigned char *>(msg), msg_len, digest)
        == 0;
}

// sig is the text to sign, not a signature. The 20-byte digest becomes 28 characters without a
// terminating zero. If the HMAC fails, a digest of zeros is encoded, so the length stays the same.
int signature_to_base64(const char *sig, int sigLen, const char *key, int keyLen, char *base64)
{
    unsigned char digest[SHA1_HASH_BYTES];
    if (!hmac_sha1_bytes(digest, key, static_cast<size_t>(keyLen), sig,
                         static_cast<size_t>(sigLen)))
        memset(digest, 0, sizeof digest);
    return vex_base64_encode(digest, SHA1_HASH_BYTES, base64);
}

// SHA-1 and HMAC-SHA1 with bit lengths, over mbedtls.

void sha1_init(sha1_ctx_t *state)
{
    // failed is sticky: once set, later blocks are skipped and sha1_ctx2hash() gives zeros.
    mbedtls_sha1_init(&state->sha);
    state->failed = mbedtls_sha1_starts_ret(&state->sha) != 0;
}

void sha1_nextBlock(sha1_ctx_t *state, const void *block)
{
    if (!state->failed)
        state->failed
            = mbedtls_sha1_update_ret(&state->sha, static_cast<const unsigned char *>(block),
                                      SHA1_BLOCK_BYTES)
            != 0;
}

void sha1_lastBlock(sha1_ctx_t *state, const void *block, uint16_t length_b)
{
    // Lengths are in bits but mbedtls takes whole bytes: 12 bits mark the hash as failed, 488 bits
    // pass on 61 bytes.
    if (length_b % 8 != 0) {
        state->failed = true;
        return;
    }
    if (!state->failed)
        state->failed = mbedtls_sha1_update_ret(
                            &state->sha, static_cast<const unsigned char *>(block), length_b / 8)
            != 0;
}

void sha1_ctx2hash(void *dest, sha1_ctx_t *state)
{
    unsigned char *out = static_cast<unsigned char *>(dest);
    if (state->failed || mbedtls_sha1_finish_ret(&state->sha, out) != 0)
        memset(out, 0, SHA1_HASH_BYTES);
    mbedtls_sha1_free(&state->sha);
}

void sha1(void *dest, const void *msg, uint32_t length_b)
{
    sha1_ctx_t state;
    sha1_init(&state);
    const unsigned char *bytes = static_cast<const unsigned char *>(msg);
    while (length_b >= SHA1_BLOCK_BITS) {
        sha1_nextBlock(&state, bytes);
        bytes += SHA1_BLOCK_BYTES;
        length_b -= SHA1_BLOCK_BITS;
    }
    // Runs even when nothing is left. 1000 bits make one full block of 512 and leave 488; the rest
    // is always below a block and so fits uint16_t.
    sha1_lastBlock(&state, bytes, static_cast<uint16_t>(length_b));
    sha1_ctx2hash(dest, &state);
}

void hmac_sha1_init(hmac_sha1_ctx_t *s, const void *key, uint16_t keylength_b)
{
    // Comes first so that hmac_sha1_final() can free the context even when a check below stops
    // before the setup.
    mbedtls_md_init(&s->md);
    const mbedtls_md_info_t *info = mbedtls_md_info_from_type(MBEDTLS_MD_SHA1);
    s->failed = keylength_b % 8 != 0 || info == nullptr || mbedtls_md_setup(&s->md, info, 1) != 0
        || mbedtls_md_hmac_starts(&s->md, static_cast<const unsigned char *>(key), keylength_b / 8)
            != 0;
}

void hmac_sha1_nextBlock(hmac_sha1_ctx_t *s, const void *block)
{
    if (!s->failed)
        s->failed = mbedtls_md_hmac_update(&s->md, static_cast<const unsigned char *>(block),
                                           SHA1_BLOCK_BYTES)
            != 0;
}

void hmac_sha1_lastBlock(hmac_sha1_ctx_t *s, const void *block, uint16_t length_b)
{
    if (length_b % 8 != 0) {
        s->failed = true;
        return;
    }
    if (!s->failed)
        s->failed = mbedtls_md_hmac_update(&s->md, static_cast<const unsigned char *>(block),
                                           length_b / 8)
            != 0;
}

void hmac_sha1_final(void *dest, hmac_sha1_ctx_t *s)
{
    unsigned char *out = static_cast<unsigned char *>(dest);
    if (s->failed || mbedtls_md_hmac_finish(&s->md, out) != 0)
        memset(out, 0, SHA1_HASH_BYTES);
    mbedtls_md_free(&s->md);
}

void hmac_sha1(void *dest, const void *key, uint16_t keylength_b, const void *msg,
               uint32_t msglength_b)
{
    if (keylength_b % 8 != 0 || msglength_b % 8 != 0
        || !hmac_sha1_bytes(static_cast<unsigned char *>(dest), key, keylength_b / 8, msg,
                            msglength_b / 8))
        memset(dest, 0, SHA1_HASH_BYTES);
}

// libcurl callbacks.

size_t header_callback(void *ptr, size_t size, size_t nmemb, void *stream)
{
    const size_t totalLen = size * nmemb;
    sds *store = static_cast<sds *>(stream);
    // The length test keeps memcmp() within the data, which has no terminating zero. Each match
    // replaces the one before, so the last "x-log-" line stays, with its name and line end.
    if (totalLen > 6 && memcmp(ptr, "x-log-", 6) == 0) {
        sds replaced = sdscpylen(*store, static_cast<const char *>(ptr), totalLen);
        if (replaced != nullptr)
            *store = replaced;
    }
    return totalLen;
}

size_t write_data(void *ptr, size_t size, size_t nmemb, void *stream)
{
    const size_t totalLen = size * nmemb;
    sds *body = static_cast<sds *>(stream);
    if (*body == nullptr)
        *body = sdsnewEmpty(256);
    if (*body == nullptr)
        return totalLen;
    const size_t have = sdslen(*body);
    // Comparing first keeps the unsigned subtraction from wrapping. With 10 bytes left below the
    // limit, a chunk of 100 keeps 10; the rest is dropped but still reported as taken, so that the
    // transfer goes on.
    const size_t keep
        = have >= LOG_MAX_ANSWER_BODY ? 0 : std::min(totalLen, LOG_MAX_ANSWER_BODY - have);
    if (keep > 0) {
        sds grown = sdscatlen(*body, ptr, keep);
        if (grown != nullptr)
            *body = grown;
    }
    return totalLen;
}

static void append_header(curl_slist **headers, sds *line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

static void append_header(curl_slist **headers, sds *line, const char *format, ...)
{
    sdsclear(*line);
    va_list args;
    va_start(args, format);
    sds formatted = sdscatvprintf(*line, format, args);
    va_end(args);
    if (formatted == nullptr)
        return;
    *line = formatted;
    curl_slist *appended = pcurl::slist_append(*headers, *line);
    if (appended != nullptr)
        *headers = appended;
}

static std::atomic<int64_t> g_transfer_deadline{ 0 };

// Takes an absolute time on the log_steady_ms() clock, for example log_steady_ms() + 3000; 0 means
// no deadline. It holds for later transfers too until it is changed.
void log_set_transfer_deadline(int64_t steady_ms)
{
    g_transfer_deadline.store(steady_ms);
}

int64_t log_transfer_deadline(void)
{
    return g_transfer_deadline.load();
}

int64_t log_steady_ms(void)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Aborts the transfer once the shutdown deadline has passed.
static int abort_after_deadline(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const int64_t deadline = g_transfer_deadline.load();
    // 1 makes curl_easy_perform() return CURLE_ABORTED_BY_CALLBACK (42), which is reported as
    // status_code -42.
    return deadline != 0 && log_steady_ms() >= deadline ? 1 : 0;
}

post_log_result *post_logs_from_lz4buf(const char *endpoint, const char *accesskeyId,
                                       const char *accessKey, const char *stsToken,
                                       const char *project, const char *logstore,
                                       lz4_log_buf *buffer, log_post_option *option)
{
    post_log_result *result = static_cast<post_log_result *>(calloc(1, sizeof(post_log_result)));
    LOG_CHECK(result != nullptr);
    CURL *curl = pcurl::easy_init();
    if (curl == nullptr)
        return result;

    const unsigned long long bodyLength = buffer->length;
    const unsigned long long rawLength = buffer->raw_length;

    sds url = sdsnewEmpty(128);
    url = sdscatprintf(url, "http://%s.%s/logstores/%s/shards/lb", project, endpoint, logstore);

    char nowTime[64];
    get_now_time_str(nowTime, sizeof nowTime);

    const bool isLz4 = option == nullptr || option->compress_type == 1;

    char md5Buf[33];
    md5_to_string(reinterpret_cast<const char *>(buffer->data), static_cast<int>(bodyLength),
                  md5Buf);
    md5Buf[32] = '\0';

    curl_slist *headers = nullptr;
    sds line = sdsnewEmpty(512);
    append_header(&headers, &line, "Content-Type:application/x-protobuf");
    append_header(&headers, &line, "x-log-apiversion:0.6.0");
    if (isLz4)
        append_header(&headers, &line, "x-log-compresstype:lz4");
    if (stsToken != nullptr)
        append_header(&headers, &line, "x-wyn-security-token:%s", stsToken);
    append_header(&headers, &line, "x-log-signaturemethod:hmac-sha1");
    append_header(&headers, &line, "Date:%s", nowTime);
    append_header(&headers, &line, "Content-MD5:%s", md5Buf);
    append_header(&headers, &line, "Content-Length:%llu", bodyLength);
    append_header(&headers, &line, "x-log-bodyrawsize:%llu", rawLength);
    append_header(&headers, &line, "Host:%s.%s", project, endpoint);

    sds sigContent = sdsnewEmpty(512);
    sigContent
        = sdscatprintf(sigContent, "POST\n%s\napplication/x-protobuf\n%s\n", md5Buf, nowTime);
    if (stsToken != nullptr)
        sigContent = sdscatprintf(sigContent, "x-wyn-security-token:%s\n", stsToken);
    sigContent
        = sdscatprintf(sigContent, "x-log-apiversion:0.6.0\nx-log-bodyrawsize:%llu\n", rawLength);
    if (isLz4)
        sigContent = sdscat(sigContent, "x-log-compresstype:lz4\n");
    sigContent = sdscatprintf(sigContent,
                              "x-log-signaturemethod:hmac-sha1\n/logstores/%s/shards/lb", logstore);

    char sha1Buf[64];
    const int sha1Len
        = signature_to_base64(sigContent, static_cast<int>(sdslen(sigContent)), accessKey,
                              static_cast<int>(strlen(accessKey)), sha1Buf);
    sha1Buf[sha1Len] = '\0';
    append_header(&headers, &line, "Authorization:LOG %s:%s", accesskeyId, sha1Buf);

    pcurl::easy_setopt(curl, CURLOPT_URL, url);
    pcurl::easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    pcurl::easy_setopt(curl, CURLOPT_POST, 1L);
    pcurl::easy_setopt(curl, CURLOPT_POSTFIELDS, reinterpret_cast<const char *>(buffer->data));
    pcurl::easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(bodyLength));
    pcurl::easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    pcurl::easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    pcurl::easy_setopt(curl, CURLOPT_USERAGENT, "log-c-lite_0.1.0");
    pcurl::easy_setopt(curl, CURLOPT_TIMEOUT, 15L);
    pcurl::easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_after_deadline);
    pcurl::easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    if (option != nullptr) {
        if (option->interface != nullptr)
            pcurl::easy_setopt(curl, CURLOPT_INTERFACE, option->interface);
        if (option->operation_timeout > 0)
            pcurl::easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(option->operation_timeout));
        if (option->connect_timeout > 0)
            pcurl::easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                               static_cast<long>(option->connect_timeout));
    }

    sds header = sdsnewEmpty(64);
    sds body = nullptr;
    pcurl::easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_callback);
    pcurl::easy_setopt(curl, CURLOPT_HEADERDATA, &header);
    pcurl::easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_data);
    pcurl::easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    const CURLcode res = pcurl::easy_perform(curl);
    if (res != CURLE_OK) {
        sdsfree(body);
        body = sdsnew(pcurl::easy_strerror(res));
        result->status_code = -static_cast<int32_t>(res);
    } else {
        long http_code = 0;
        const CURLcode info = pcurl::easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &http_code);
        if (info != CURLE_OK) {
            printf("get info result : %s \n", pcurl::easy_strerror(info));
            result->status_code = -2;
        } else {
            result->status_code = static_cast<int32_t>(http_code);
        }
    }

    if (header != nullptr && sdslen(header) > 0) {
        result->request_id = header;
    } else {
        sdsfree(header);
    }
    result->error_message = body;

    pcurl::slist_free_all(headers);
    sdsfree(url);
    sdsfree(line);
    sdsfree(sigContent);
    pcurl::easy_cleanup(curl);
    return result;
}

// The texts are sds strings, whose pointer lies behind a hidden header, so they need sdsfree(),
// which accepts null. The struct itself came from calloc() and goes to free().
void post_log_result_destroy(post_log_result *result)
{
    if (result == nullptr)
        return;
    sdsfree(result->error_message);
    sdsfree(result->request_id);
    free(result);
}
