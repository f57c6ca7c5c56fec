/*
 * Encodes logs, tags, topic and source by hand in the protocol-buffers wire format and packs them
 * for sending. Each log or tag is measured first and written second, since its length stands
 * before its bytes. Logs and tags gather in two growing buffers of the group, while topic and
 * source wait as strings; serialising appends these three behind the logs, and the plain and LZ4
 * variants copy the outcome into an allocation of its own. A group has no lock, so calls on the
 * same one must not overlap.
 */
#include "log_builder.h"

#include "log_define.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

log_group *log_group_create(void)
{
    // The zeroed memory matters: a null buffer tells ensure_room and _adjust_buffer that nothing
    // is allocated yet, and a null topic or source means absent.
    log_group *group = static_cast<log_group *>(calloc(1, sizeof(log_group)));
    LOG_CHECK(group != nullptr);
    group->estimated_size = LOG_GROUP_BASE_ESTIMATE;
    group->create_time = static_cast<uint32_t>(log_now_sec());
    return group;
}

void log_group_destroy(log_group *group)
{
    if (group == nullptr)
        return;
    free(group->tags.buffer);
    free(group->logs.buffer);
    sdsfree(group->source);
    sdsfree(group->topic);
    free(group);
}

// Makes room for `needed` more bytes behind now_buffer_len: four times the first need, then
// doubling (or exactly enough when doubling is not).
static void _adjust_buffer(group_buffer *buf, uint64_t needed)
{
    if (buf->buffer == nullptr) {
        const uint64_t size = needed * 4;
        LOG_CHECK(size <= UINT32_MAX);
        buf->buffer = static_cast<char *>(malloc(size > 0 ? size : 1));
        LOG_CHECK(buf->buffer != nullptr);
        buf->now_buffer = buf->buffer;
        buf->max_buffer_len = static_cast<uint32_t>(size);
        buf->now_buffer_len = 0;
        return;
    }
    // With 400 bytes allocated and 390 used, a need of 50 doubles to 800, while a need of 500
    // takes exactly 890.
    uint64_t size = static_cast<uint64_t>(buf->max_buffer_len) * 2;
    if (size < buf->now_buffer_len + needed)
        size = buf->now_buffer_len + needed;
    // Tested before the cap below, so a size cut to UINT32_MAX still holds the bytes asked for.
    LOG_CHECK(buf->now_buffer_len + needed <= UINT32_MAX);
    if (size > UINT32_MAX)
        size = UINT32_MAX;
    char *grown = static_cast<char *>(realloc(buf->buffer, size));
    LOG_CHECK(grown != nullptr);
    buf->buffer = grown;
    buf->max_buffer_len = static_cast<uint32_t>(size);
    // realloc may move the block, so the write position is derived anew from the used length.
    buf->now_buffer = buf->buffer + buf->now_buffer_len;
}

static void ensure_room(group_buffer *buf, uint64_t needed)
{
    if (buf->buffer == nullptr || buf->max_buffer_len < buf->now_buffer_len + needed)
        _adjust_buffer(buf, needed);
}

// Counts 7 value bits per byte, so 127 takes one byte and 128 takes two. The lengths computed in
// advance rely on this matching what uint32_pack writes.
uint32_t uint32_size(uint32_t v)
{
    if (v < (1u << 7))
        return 1;
    if (v < (1u << 14))
        return 2;
    if (v < (1u << 21))
        return 3;
    if (v < (1u << 28))
        return 4;
    return 5;
}

// Writes the low 7 bits first and sets the top bit on all bytes but the last: 300 becomes 0xAC
// 0x02. At most 5 bytes are written.
uint32_t uint32_pack(uint32_t value, uint8_t *out)
{
    uint32_t rv = 0;
    while (value >= 0x80) {
        out[rv++] = static_cast<uint8_t>(value | 0x80);
        value >>= 7;
    }
    out[rv++] = static_cast<uint8_t>(value);
    return rv;
}

uint32_t scan_varint(uint32_t len, const uint8_t *data)
{
    if (len > 10)
        len = 10;
    for (uint32_t i = 0; i < len; ++i) {
        if ((data[i] & 0x80) == 0)
            return i + 1;
    }
    return 0;
}

uint32_t parse_uint32(uint32_t len, const uint8_t *data)
{
    if (len > 5)
        len = 5;
    uint32_t rv = 0;
    for (uint32_t i = 0; i < len; ++i)
        rv |= static_cast<uint32_t>(data[i] & 0x7f) << (7 * i);
    return rv;
}

static inline uint8_t *put_bytes(uint8_t *p, const void *bytes, uint32_t n)
{
    // Skipping the call for 0 bytes covers a null source pointer, as with a group that has no
    // tags.
    if (n > 0)
        memcpy(p, bytes, n);
    return p + n;
}

static inline uint8_t *put_field(uint8_t *p, uint8_t key, const void *bytes, uint32_t n)
{
    *p++ = key;
    p += uint32_pack(n, p);
    return put_bytes(p, bytes, n);
}

void add_log_full(log_group *group, uint32_t logTime, int32_t pair_count, const char *const *keys,
                  const size_t *key_lengths, const char *const *values, const size_t *value_lengths)
{
    ++group->log_count;
    // From 268435456 up a varint takes 5 bytes. The raised minimum keeps the time above that,
    // which the fixed 6 below and the in-place rewrite of times depend on.
    if (logTime < LOG_GROUP_MIN_TIME)
        logTime = LOG_GROUP_MIN_TIME;

    // One key byte and 5 time bytes. For the single pair "a" = "bc" the pair takes 2 + 1 + 1 + 1 +
    // 2 = 7 bytes, the payload 6 + 1 + 1 + 7 = 15 and the whole log field 1 + 1 + 15 = 17.
    uint64_t payload = 6;
    for (int32_t i = 0; i < pair_count; ++i) {
        const uint32_t k = static_cast<uint32_t>(key_lengths[i]);
        const uint32_t v = static_cast<uint32_t>(value_lengths[i]);
        const uint64_t pair = 2ull + uint32_size(k) + uint32_size(v) + k + v;
        LOG_CHECK(pair <= UINT32_MAX);
        payload += 1 + uint32_size(static_cast<uint32_t>(pair)) + pair;
    }
    LOG_CHECK(payload <= UINT32_MAX);
    const uint64_t total = 1 + uint32_size(static_cast<uint32_t>(payload)) + payload;

    ensure_room(&group->logs, total);
    group->estimated_size += total;

    uint8_t *start = reinterpret_cast<uint8_t *>(group->logs.now_buffer);
    uint8_t *p = start;
    *p++ = 0x0A;
    p += uint32_pack(static_cast<uint32_t>(payload), p);
    *p++ = 0x08;
    p += uint32_pack(logTime, p);
    for (int32_t i = 0; i < pair_count; ++i) {
        const uint32_t k = static_cast<uint32_t>(key_lengths[i]);
        const uint32_t v = static_cast<uint32_t>(value_lengths[i]);
        const uint32_t pair = 2 + uint32_size(k) + uint32_size(v) + k + v;
        *p++ = 0x12;
        p += uint32_pack(pair, p);
        p = put_field(p, 0x0A, keys[i], k);
        p = put_field(p, 0x12, values[i], v);
    }
    // Ties the writing pass to the measuring pass; a mismatch would mean wrong length prefixes or
    // bytes past the room ensured.
    LOG_CHECK(static_cast<uint64_t>(p - start) == total);
    group->logs.now_buffer_len += static_cast<uint32_t>(total);
    group->logs.now_buffer += total;
}

// Tags have a buffer of their own, so adding one between two logs does not break the run of log
// fields that walk_log_times reads. "a" = "b" gives a tag of 6 bytes and a field of 8.
void add_tag(log_group *group, const char *key, size_t key_len, const char *value, size_t value_len)
{
    const uint32_t k = static_cast<uint32_t>(key_len);
    const uint32_t v = static_cast<uint32_t>(value_len);
    const uint64_t tag = 2ull + uint32_size(k) + uint32_size(v) + k + v;
    LOG_CHECK(tag <= UINT32_MAX);
    const uint64_t total = 1 + uint32_size(static_cast<uint32_t>(tag)) + tag;
    ensure_room(&group->tags, total);

    uint8_t *start = reinterpret_cast<uint8_t *>(group->tags.now_buffer);
    uint8_t *p = start;
    *p++ = 0x32;
    p += uint32_pack(static_cast<uint32_t>(tag), p);
    p = put_field(p, 0x0A, key, k);
    p = put_field(p, 0x12, value, v);
    LOG_CHECK(static_cast<uint64_t>(p - start) == total);
    group->tags.now_buffer_len += static_cast<uint32_t>(total);
    group->tags.now_buffer += total;
    group->estimated_size += total;
}

void add_pack_id(log_group *group, const char *pack, size_t pack_len, uint32_t packNum)
{
    char packStr[128];
    int n = snprintf(packStr, 127, "%s-%X", pack, packNum);
    if (n < 0)
        return;
    // snprintf returns the length the whole text would have had, while at most 126 characters are
    // stored. Pack "AB" with number 26 yields "AB-1A".
    if (n > 126)
        n = 126;
    add_tag(group, "__pack_id__", 11, packStr, static_cast<size_t>(n));
}

static void set_group_text(log_group *group, sds *field, const char *text, size_t len)
{
    sdsfree(*field);
    *field = sdsnewlen(text, len);
    group->estimated_size += len + uint32_size(static_cast<uint32_t>(len)) + 1;
}

void add_topic(log_group *group, const char *topic, size_t topic_len)
{
    set_group_text(group, &group->topic, topic, topic_len);
}

void add_source(log_group *group, const char *source, size_t source_len)
{
    set_group_text(group, &group->source, source, source_len);
}

uint32_t serialize_to_proto_buf_with_malloc(log_group *group, const char **out)
{
    *out = nullptr;
    group_buffer *logs = &group->logs;
    if (logs->buffer == nullptr)
        return 0;
    // The used length never exceeds max_buffer_len, which is below the estimate here, so the
    // subtraction cannot wrap.
    if (logs->max_buffer_len < group->estimated_size)
        _adjust_buffer(logs, group->estimated_size - logs->now_buffer_len);

    // _log_pack: topic, source and tags behind the logs.
    const uint64_t topic_len = group->topic ? sdslen(group->topic) : 0;
    const uint64_t source_len = group->source ? sdslen(group->source) : 0;
    uint64_t tail = group->tags.now_buffer_len;
    if (group->topic)
        tail += 1 + uint32_size(static_cast<uint32_t>(topic_len)) + topic_len;
    if (group->source)
        tail += 1 + uint32_size(static_cast<uint32_t>(source_len)) + source_len;
    if (logs->max_buffer_len < logs->now_buffer_len + tail)
        _adjust_buffer(logs, tail);

    // Only this local pointer moves, so a log added later overwrites the tail written here.
    uint8_t *p = reinterpret_cast<uint8_t *>(logs->now_buffer);
    if (group->topic)
        p = put_field(p, 0x1A, group->topic, static_cast<uint32_t>(topic_len));
    if (group->source)
        p = put_field(p, 0x22, group->source, static_cast<uint32_t>(source_len));
    p = put_bytes(p, group->tags.buffer, group->tags.now_buffer_len);

    *out = logs->buffer;
    // The bytes handed out belong to the group and hold until its log buffer grows or the group is
    // destroyed.
    return static_cast<uint32_t>(reinterpret_cast<char *>(p) - logs->buffer);
}

lz4_log_buf *create_lz4_log_buf(const void *data, uint64_t length, uint64_t raw_length)
{
    lz4_log_buf *buf = static_cast<lz4_log_buf *>(malloc(sizeof(lz4_log_buf) + length));
    LOG_CHECK(buf != nullptr);
    buf->length = length;
    buf->raw_length = raw_length;
    if (length > 0)
        memcpy(buf->data, data, length);
    return buf;
}

// A group without logs gives a buffer of length 0 here, whereas the LZ4 variant returns nullptr
// for it.
lz4_log_buf *serialize_to_proto_buf_with_malloc_no_lz4(log_group *group)
{
    const char *data = nullptr;
    const uint32_t length = serialize_to_proto_buf_with_malloc(group, &data);
    return create_lz4_log_buf(data, length, length);
}

lz4_log_buf *serialize_to_proto_buf_with_malloc_lz4(log_group *group)
{
    const char *data = nullptr;
    const uint32_t length = serialize_to_proto_buf_with_malloc(group, &data);
    // LZ4 takes int lengths, so the limit has to be tested before the casts below.
    if (data == nullptr || length > LZ4_MAX_INPUT_SIZE)
        return nullptr;
    const int bound = LZ4_compressBound(static_cast<int>(length));
    char *scratch = static_cast<char *>(malloc(static_cast<size_t>(bound)));
    LOG_CHECK(scratch != nullptr);
    const int compressed = LZ4_compress_default(data, scratch, static_cast<int>(length), bound);
    lz4_log_buf *buf = nullptr;
    // scratch has the worst-case size, so the result is copied into a buffer of the compressed
    // size; raw_length keeps the size before compression. When compression fails, buf stays null.
    if (compressed > 0)
        buf = create_lz4_log_buf(scratch, static_cast<uint64_t>(compressed), length);
    free(scratch);
    return buf;
}

void free_lz4_log_buf(lz4_log_buf *buf)
{
    free(buf);
}

// Walks the log fields; with `write` set, overwrites every 5-byte time varint. Returns the
// number of times found, or -1 when a log field does not fit the body.
static int walk_log_times(uint8_t *body, size_t length, uint32_t new_time, bool write)
{
    int count = 0;
    size_t pos = 0;
    // Logs come first in a body, so the walk ends at the first byte that is no log key, such as
    // that of the topic.
    while (pos < length && body[pos] == 0x0A) {
        ++pos;
        const size_t left = length - pos;
        const uint32_t limit = left < 5 ? static_cast<uint32_t>(left) : 5;
        const uint32_t n = scan_varint(limit, body + pos);
        if (n == 0)
            return -1;
        // A fifth byte above 0x0F does not fit 32 bits.
        if (n == 5 && body[pos + 4] > 0x0F)
            return -1;
        const uint64_t payload = parse_uint32(n, body + pos);
        pos += n;
        // Compared with the bytes left rather than added to pos, so a huge length cannot overflow
        // the test.
        if (payload > length - pos)
            return -1;
        // Six bytes are the least that hold the time key and a 5-byte varint. A log with a shorter
        // or longer time is stepped over uncounted.
        if (payload >= 6 && body[pos] == 0x08
            && scan_varint(static_cast<uint32_t>(payload - 1), body + pos + 1) == 5) {
            // new_time is at least LOG_GROUP_MIN_TIME and so packs to 5 bytes again; no length
            // prefix has to change.
            if (write)
                uint32_pack(new_time, body + pos + 1);
            ++count;
        }
        pos += payload;
    }
    return count;
}

int fix_log_group_time(char *body, size_t length, uint32_t new_time)
{
    if (length == 0 || body == nullptr || new_time < LOG_GROUP_MIN_TIME
        || static_cast<uint8_t>(body[0]) != 0x0A)
        return 0;
    uint8_t *bytes = reinterpret_cast<uint8_t *>(body);
    // The dry run visits the same fields as the writing run, so the second one cannot fail halfway
    // through the body.
    const int found = walk_log_times(bytes, length, new_time, false);
    if (found <= 0)
        return found;
    return walk_log_times(bytes, length, new_time, true);
}
