/*
 * Builds, fills, checks and frees the settings a producer runs on. The config owns a private copy
 * of each string, so callers may free theirs after a setter returns. Setters silently keep the old
 * value when given null or a number out of range, and the validity test then catches required
 * strings that were never set. Credentials can be replaced while a producer runs, and for that
 * they alone have a lock; the other fields are read without one and should be settled before the
 * producer is created.
 */
#include "log_producer_config.h"

#include <climits>
#include <cstdlib>
#include <cstring>

log_producer_config *create_log_producer_config(void)
{
    // calloc leaves the strings, the tag array and the lock null and send_thread_count 0, which
    // means that the flusher thread does the sending itself. Only the non-zero defaults need
    // setting below.
    log_producer_config *config
        = static_cast<log_producer_config *>(calloc(1, sizeof(log_producer_config)));
    LOG_CHECK(config != nullptr);
    // Milliseconds, whereas the connect, send and destroy waits below are in seconds.
    config->packet_timeout = 3000;
    config->packet_log_count = 2048;
    config->packet_log_bytes = 3 * 1024 * 1024;
    config->max_buffer_limit = 64 * 1024 * 1024;
    config->connect_timeout_sec = 10;
    config->send_timeout_sec = 15;
    config->destroy_flusher_wait_sec = 1;
    config->destroy_sender_wait_sec = 1;
    config->compress_type = 1;
    return config;
}

// Must run after the manager using this config is destroyed, because the manager keeps the pointer
// and not a copy.
void destroy_log_producer_config(log_producer_config *config)
{
    if (config == nullptr)
        return;
    sdsfree(config->endpoint);
    sdsfree(config->project);
    sdsfree(config->logstore);
    sdsfree(config->access_id);
    sdsfree(config->access_key);
    sdsfree(config->security_token);
    sdsfree(config->topic);
    sdsfree(config->source);
    sdsfree(config->net_interface);
    ReleaseCriticalSection(config->security_token_lock);
    // Each tag's strings are freed before the array that holds the pointers to them.
    for (int32_t i = 0; i < config->tag_count; ++i) {
        sdsfree(config->tags[i].key);
        sdsfree(config->tags[i].value);
    }
    free(config->tags);
    free(config);
}

// Replaces *field with a copy of text, reusing its storage when it is large enough.
static void _copy_config_string(const char *text, sds *field)
{
    if (text == nullptr || field == nullptr)
        return;
    const size_t len = strlen(text);
    if (*field == nullptr) {
        *field = sdsnewlen(text, len);
        return;
    }
    // Growing the string may move it, so the returned pointer has to be stored. On failure
    // sdscpylen returns null and the old string stays in place.
    sds copied = sdscpylen(*field, text, len);
    if (copied != nullptr)
        *field = copied;
}

void log_producer_config_set_endpoint(log_producer_config *config, const char *endpoint)
{
    if (config == nullptr || endpoint == nullptr)
        return;
    if (strncmp(endpoint, "http://", 7) == 0)
        endpoint += 7;
    else if (strncmp(endpoint, "https://", 8) == 0)
        endpoint += 8;
    _copy_config_string(endpoint, &config->endpoint);
}

void log_producer_config_set_project(log_producer_config *config, const char *project)
{
    if (config != nullptr)
        _copy_config_string(project, &config->project);
}

void log_producer_config_set_logstore(log_producer_config *config, const char *logstore)
{
    if (config != nullptr)
        _copy_config_string(logstore, &config->logstore);
}

void log_producer_config_set_access_id(log_producer_config *config, const char *access_id)
{
    if (config != nullptr)
        _copy_config_string(access_id, &config->access_id);
}

void log_producer_config_set_access_key(log_producer_config *config, const char *access_key)
{
    if (config != nullptr)
        _copy_config_string(access_key, &config->access_key);
}

void log_producer_config_set_topic(log_producer_config *config, const char *topic)
{
    if (config != nullptr)
        _copy_config_string(topic, &config->topic);
}

void log_producer_config_set_source(log_producer_config *config, const char *source)
{
    if (config != nullptr)
        _copy_config_string(source, &config->source);
}

void log_producer_config_set_net_interface(log_producer_config *config, const char *net_interface)
{
    if (config != nullptr)
        _copy_config_string(net_interface, &config->net_interface);
}

// Appends without looking for an equal key, so adding a key twice sends both tags. The flusher
// thread walks the array without a lock and growing may move it, so tags belong before the
// producer's creation.
void log_producer_config_add_tag(log_producer_config *config, const char *key, const char *value)
{
    if (config == nullptr || key == nullptr || value == nullptr)
        return;
    if (config->tag_count == config->tag_capacity) {
        // Capacity goes 0, 4, 8, 16: the fifth tag makes the array grow to 8.
        const int32_t capacity = config->tag_capacity == 0 ? 4 : config->tag_capacity * 2;
        log_producer_config_tag *grown = static_cast<log_producer_config_tag *>(
            realloc(config->tags, sizeof(log_producer_config_tag) * static_cast<size_t>(capacity)));
        // After a failed realloc the old array is still valid and still owned by the config, so
        // only the new tag is lost.
        if (grown == nullptr)
            return;
        config->tags = grown;
        config->tag_capacity = capacity;
    }
    log_producer_config_tag &tag = config->tags[config->tag_count++];
    tag.key = sdsnew(key);
    tag.value = sdsnew(value);
}

void log_producer_config_set_send_thread_count(log_producer_config *config, int32_t thread_count)
{
    if (config != nullptr && thread_count >= 0)
        config->send_thread_count = thread_count;
}

// The manager compares ages in whole seconds, so the value is effectively rounded down: 2999 acts
// as 2 seconds, and anything below 1000 as 0.
void log_producer_config_set_packet_timeout(log_producer_config *config, int32_t time_out_ms)
{
    if (config != nullptr && time_out_ms >= 0)
        config->packet_timeout = time_out_ms;
}

void log_producer_config_set_packet_log_count(log_producer_config *config, int32_t log_count)
{
    if (config != nullptr && log_count >= 0)
        config->packet_log_count = log_count;
}

void log_producer_config_set_packet_log_bytes(log_producer_config *config, int32_t log_bytes)
{
    if (config != nullptr && log_bytes >= 0)
        config->packet_log_bytes = log_bytes;
}

void log_producer_config_set_max_buffer_limit(log_producer_config *config, int64_t max_buffer_bytes)
{
    // The upper bound keeps the cast to 32 bits exact; a request for 3 GiB leaves the earlier
    // limit unchanged.
    if (config != nullptr && max_buffer_bytes >= 0 && max_buffer_bytes <= INT32_MAX)
        config->max_buffer_limit = static_cast<int32_t>(max_buffer_bytes);
}

void log_producer_config_set_connect_timeout_sec(log_producer_config *config,
                                                 int32_t connect_timeout_sec)
{
    if (config != nullptr && connect_timeout_sec > 0)
        config->connect_timeout_sec = connect_timeout_sec;
}

void log_producer_config_set_send_timeout_sec(log_producer_config *config, int32_t send_timeout_sec)
{
    if (config != nullptr && send_timeout_sec > 0)
        config->send_timeout_sec = send_timeout_sec;
}

// Each second here allows 100 polling steps of 10 ms when the manager is destroyed; the sender
// wait is added to it.
void log_producer_config_set_destroy_flusher_wait_sec(log_producer_config *config,
                                                      int32_t destroy_flusher_wait_sec)
{
    if (config != nullptr && destroy_flusher_wait_sec > 0)
        config->destroy_flusher_wait_sec = destroy_flusher_wait_sec;
}

void log_producer_config_set_destroy_sender_wait_sec(log_producer_config *config,
                                                     int32_t destroy_sender_wait_sec)
{
    if (config != nullptr && destroy_sender_wait_sec > 0)
        config->destroy_sender_wait_sec = destroy_sender_wait_sec;
}

void log_producer_config_set_compress_type(log_producer_config *config, int32_t compress_type)
{
    if (config != nullptr && (compress_type == 0 || compress_type == 1))
        config->compress_type = compress_type;
}

// Replaces the credentials as one unit; a null argument leaves its field as it was. The first call
// also creates the lock, and that step is itself unguarded, so make it before other threads use
// the config.
void log_producer_config_reset_security_token(log_producer_config *config, const char *access_id,
                                              const char *access_key, const char *security_token)
{
    if (config == nullptr)
        return;
    if (config->security_token_lock == nullptr)
        config->security_token_lock = CreateCriticalSection();
    // All three copies happen under one hold of the lock, so a reader that takes it cannot get a
    // new id with an old key.
    CS_ENTER(config->security_token_lock);
    _copy_config_string(access_id, &config->access_id);
    _copy_config_string(access_key, &config->access_key);
    _copy_config_string(security_token, &config->security_token);
    CS_LEAVE(config->security_token_lock);
}

// Unlike _copy_config_string, a null source gives an empty string, so a reused output never keeps
// a value from an earlier call.
static void _copy_out(const sds from, sds *to)
{
    const char *text = from != nullptr ? from : "";
    const size_t len = from != nullptr ? sdslen(from) : 0;
    if (*to == nullptr) {
        *to = sdsnewlen(text, len);
        return;
    }
    sds copied = sdscpylen(*to, text, len);
    if (copied != nullptr)
        *to = copied;
}

// Each output must be null or a valid sds string, because an existing one is reused.
void log_producer_config_get_security(log_producer_config *config, sds *access_id, sds *access_key,
                                      sds *security_token)
{
    if (config == nullptr)
        return;
    // Without a lock no token was ever set through the reset call, so security_token is left
    // untouched; callers should start it as null.
    if (config->security_token_lock == nullptr) {
        _copy_out(config->access_id, access_id);
        _copy_out(config->access_key, access_key);
        return;
    }
    CS_ENTER(config->security_token_lock);
    _copy_out(config->access_id, access_id);
    _copy_out(config->access_key, access_key);
    _copy_out(config->security_token, security_token);
    CS_LEAVE(config->security_token_lock);
}

// Only null is refused for the strings; an empty one passes. Zero is accepted for the four
// numbers, so code using them must cope with it.
int log_producer_config_is_valid(log_producer_config *config)
{
    if (config == nullptr) {
        vex_error_log("invalid producer config");
        return 0;
    }
    if (config->endpoint == nullptr || config->project == nullptr || config->logstore == nullptr) {
        vex_error_log("invalid producer config destination params");
        return 0;
    }
    if (config->access_key == nullptr || config->access_id == nullptr) {
        vex_error_log("invalid producer config authority params");
        return 0;
    }
    if (config->packet_timeout < 0 || config->max_buffer_limit < 0 || config->packet_log_count < 0
        || config->packet_log_bytes < 0) {
        vex_error_log("invalid producer config log merge and buffer params");
        return 0;
    }
    return 1;
}

bool is_log_producer_result_ok(log_producer_result rst)
{
    return rst == LOG_PRODUCER_OK;
}
