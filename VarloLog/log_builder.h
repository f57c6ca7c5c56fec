#pragma once

// Log groups: logs, tags, topic and source encoded as protocol-buffers fields as they arrive,
// serialised into an lz4_log_buf (plain or LZ4 block compressed) for sending.

#include "sds.h"

#include <cstddef>
#include <cstdint>

struct log_producer_manager;

// Log times below this are written as this value, so a time always takes 5 varint bytes.
inline constexpr uint32_t LOG_GROUP_MIN_TIME = 1263563523;
// Bookkeeping overhead that estimated_size starts with.
inline constexpr uint64_t LOG_GROUP_BASE_ESTIMATE = 104;

struct group_buffer
{
    char *buffer;
    char *now_buffer;
    uint32_t max_buffer_len;
    uint32_t now_buffer_len;
};

struct log_group
{
    uint64_t estimated_size;
    log_producer_manager *manager;
    uint32_t create_time;
    sds source;
    sds topic;
    group_buffer tags;
    group_buffer logs;
    uint64_t log_count;
};

// One allocation: the two counts, then `length` body bytes.
struct lz4_log_buf
{
    uint64_t length;
    uint64_t raw_length;
    unsigned char data[];
};

log_group *log_group_create(void);
void log_group_destroy(log_group *group);

void add_log_full(log_group *group, uint32_t logTime, int32_t pair_count, const char *const *keys,
                  const size_t *key_lengths, const char *const *values,
                  const size_t *value_lengths);
void add_tag(log_group *group, const char *key, size_t key_len, const char *value,
             size_t value_len);
void add_pack_id(log_group *group, const char *pack, size_t pack_len, uint32_t packNum);
void add_topic(log_group *group, const char *topic, size_t topic_len);
void add_source(log_group *group, const char *source, size_t source_len);

lz4_log_buf *create_lz4_log_buf(const void *data, uint64_t length, uint64_t raw_length);
lz4_log_buf *serialize_to_proto_buf_with_malloc_no_lz4(log_group *group);
lz4_log_buf *serialize_to_proto_buf_with_malloc_lz4(log_group *group);
// Appends topic, source and tags behind the logs (repeatable: the logs' end stays where it is)
// and returns the serialised length; 0 with *out nullptr for a group without logs.
uint32_t serialize_to_proto_buf_with_malloc(log_group *group, const char **out);
void free_lz4_log_buf(lz4_log_buf *buf);

// Rewrites the time of every log in a serialised, uncompressed group. The whole body is
// checked first: a body whose log fields do not fit it is left unchanged and -1 is returned.
// Only a time varint of exactly 5 bytes is overwritten. Returns the number of times
// rewritten (0 when the time is below LOG_GROUP_MIN_TIME or the body holds no log field).
int fix_log_group_time(char *body, size_t length, uint32_t new_time);

uint32_t uint32_size(uint32_t v);
uint32_t uint32_pack(uint32_t value, uint8_t *out);
// Size of the varint at bytes, looking at no more than limit bytes (capped at 10); 0 when no
// final byte comes within the limit.
uint32_t scan_varint(uint32_t len, const uint8_t *data);
// Decodes a varint of len bytes (at most 5).
uint32_t parse_uint32(uint32_t len, const uint8_t *data);
