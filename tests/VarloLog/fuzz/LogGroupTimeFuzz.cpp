// libFuzzer target of the log-time rewriter of serialised log groups.
//
// Input byte 0 picks the mode:
//   even: the rest is taken as a serialised body as it stands (any bytes);
//   odd:  the rest describes logs that are encoded into a real group; the group serialised with
//         time A and rewritten to time B must equal the group serialised with time B, and every
//         cut-off copy must either be rewritten or be left exactly as it was.

#include "log_builder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

std::string serialize(log_group *group)
{
    lz4_log_buf *buf = serialize_to_proto_buf_with_malloc_no_lz4(group);
    std::string out(reinterpret_cast<const char *>(buf->data), buf->length);
    free_lz4_log_buf(buf);
    return out;
}

// Fixes a copy of exactly the given size (so the sanitizer sees every overrun).
int fixCopy(const std::string &body, uint32_t time, std::string &out)
{
    std::vector<char> copy(body.begin(), body.end());
    const int result = fix_log_group_time(copy.empty() ? nullptr : copy.data(), copy.size(), time);
    out.assign(copy.begin(), copy.end());
    return result;
}

void rawMode(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    std::string fixed;
    const int result = fixCopy(body, 1800000000u, fixed);
    check(fixed.size() == body.size());
    if (result <= 0) {
        check(fixed == body);
        return;
    }
    size_t changed = 0;
    for (size_t i = 0; i < body.size(); ++i)
        changed += body[i] != fixed[i];
    check(changed <= 5u * static_cast<size_t>(result));
    std::string again;
    check(fixCopy(fixed, 1800000000u, again) == result);
    check(again == fixed);
}

void groupMode(const uint8_t *data, size_t size)
{
    if (size < 5)
        return;
    const uint32_t timeA = LOG_GROUP_MIN_TIME + (static_cast<uint32_t>(data[0]) << 20);
    const uint32_t timeB = LOG_GROUP_MIN_TIME + (static_cast<uint32_t>(data[1]) << 18) + 1;
    const size_t cutSeed = static_cast<size_t>(data[2]) << 8 | data[3];
    data += 4;
    size -= 4;

    log_group *a = log_group_create();
    log_group *b = log_group_create();
    size_t pos = 0;
    int logs = 0;
    while (pos < size && logs < 64) {
        const int pairs = data[pos++] % 4;
        std::vector<std::string> texts;
        for (int i = 0; i < pairs * 2; ++i) {
            const size_t len = pos < size ? data[pos++] % 200 : 0;
            const size_t take = len < size - pos ? len : size - pos;
            texts.emplace_back(reinterpret_cast<const char *>(data + pos), take);
            pos += take;
        }
        std::vector<const char *> keys, values;
        std::vector<size_t> keyLens, valueLens;
        for (int i = 0; i < pairs; ++i) {
            keys.push_back(texts[2 * i].data());
            keyLens.push_back(texts[2 * i].size());
            values.push_back(texts[2 * i + 1].data());
            valueLens.push_back(texts[2 * i + 1].size());
        }
        add_log_full(a, timeA, pairs, keys.data(), keyLens.data(), values.data(), valueLens.data());
        add_log_full(b, timeB, pairs, keys.data(), keyLens.data(), values.data(), valueLens.data());
        ++logs;
    }
    for (log_group *g : { a, b }) {
        add_topic(g, "topic", 5);
        add_source(g, "source", 6);
        add_tag(g, "k", 1, "v", 1);
    }
    const std::string bodyA = serialize(a);
    const std::string bodyB = serialize(b);
    log_group_destroy(a);
    log_group_destroy(b);

    std::string fixed;
    check(fixCopy(bodyA, timeB, fixed) == logs);
    check(fixed == bodyB);

    if (!bodyA.empty()) {
        const size_t cut = cutSeed % bodyA.size();
        const std::string part = bodyA.substr(0, cut);
        const int result = fixCopy(part, timeB, fixed);
        check(result <= logs);
        // Either the cut left a whole number of logs, each rewritten, or nothing changed.
        check(fixed == (result < 0 ? part : bodyB.substr(0, cut)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        groupMode(data + 1, size - 1);
    else
        rawMode(data + 1, size - 1);
    return 0;
}
