// Strings, log group encoding, time rewriting, digests and the diagnostic printer.

#include "VarloLogTestSupport.h"

#include "log_api.h"
#include "log_builder.h"
#include "log_define.h"
#include "log_producer_sender.h"
#include "sds.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <string>
#include <vector>

using namespace varlotest;

namespace {

// Takes an explicit length because the strings compared this way contain zero bytes, where a plain
// conversion would stop.
std::string bytesOf(const char *data, size_t n)
{
    return std::string(data, n);
}

std::string hex(const std::string &bytes)
{
    return hexUpper(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// The arrays in a are gone when this returns, and the callers' strings soon after, while
// serialising comes later. The group must therefore hold the bytes itself.
void addLog(log_group *group, uint32_t time, const std::vector<Pair> &pairs)
{
    const PairArrays a(pairs);
    add_log_full(group, time, a.count(), a.keys.data(), a.keyLens.data(), a.values.data(),
                 a.valueLens.data());
}

// Copies the body out and frees the buffer. Nothing is compressed here, so both lengths must
// agree. The group is not used up: the caller can serialise it again and still has to destroy it.
std::string serializePlain(log_group *group)
{
    lz4_log_buf *buf = serialize_to_proto_buf_with_malloc_no_lz4(group);
    std::string out(reinterpret_cast<const char *>(buf->data), buf->length);
    EXPECT_EQ(buf->raw_length, buf->length);
    free_lz4_log_buf(buf);
    return out;
}

// A group with two logs, topic, source and two tags.
log_group *sampleGroup()
{
    log_group *group = log_group_create();
    addLog(group, 1700000000, { { "event", "open" }, { "window", "main" } });
    // The 200-byte value needs a two-byte length, as do the pair and the log around it. The first
    // log stays short, with one-byte lengths, so the sample covers both forms.
    addLog(group, 1700000001, { { "k", std::string(200, 'x') } });
    add_topic(group, "topic-1", 7);
    add_source(group, "undefined", 9);
    add_tag(group, "host", 4, "ws-01", 5);
    // Written as one more tag, __pack_id__, with the number in upper-case hexadecimal after a
    // dash: 26 becomes "-1A".
    add_pack_id(group, "0123456789ABCDEF", 16, 26);
    return group;
}

} // namespace

// ---- dynamic strings

TEST(Sds, GrowthRule)
{
    sds s = sdsnewEmpty(64);
    EXPECT_EQ(sdslen(s), 0u);
    EXPECT_EQ(sdsavail(s), 64u);
    const std::string hundred(100, 'a');
    // Appending may move the string, so the returned pointer must replace the old one.
    s = sdscatlen(s, hundred.data(), hundred.size());
    EXPECT_EQ(sdslen(s), 100u);
    EXPECT_EQ(sdsavail(s), 100u); // (0 + 100) * 2
    EXPECT_EQ(std::string(s), hundred);
    sdsfree(s);

    s = sdsnewlen(nullptr, 1048575);
    EXPECT_EQ(sdsavail(s), 0u);
    s = sdscatchar(s, 'z');
    // The added character brings the length to 1048576. Here doubling and adding a fixed 1048576
    // come to the same total, 2097152.
    EXPECT_EQ(sdslen(s) + sdsavail(s), 1048576u + 1048576u);
    EXPECT_EQ(s[1048575], 'z');
    // The terminator lies behind the counted length and is not part of it.
    EXPECT_EQ(s[1048576], '\0');
    sdsfree(s);
}

// Copying replaces the text instead of appending. Ten characters fit the 24 available, so the
// pointer stays the same and 14 remain free. A hundred do not fit, so the string may move, and
// from then on only the returned pointer counts.
TEST(Sds, CopyKeepsAllocationWhenItFits)
{
    sds s = sdsnewEmpty(24);
    s = sdscatlen(s, "abcd", 4);
    ASSERT_EQ(sdslen(s), 4u);
    ASSERT_EQ(sdsavail(s), 20u);
    sds same = sdscpylen(s, "0123456789", 10);
    EXPECT_EQ(same, s);
    EXPECT_EQ(sdslen(same), 10u);
    EXPECT_EQ(sdsavail(same), 14u);
    EXPECT_STREQ(same, "0123456789");

    sds grown = sdscpy(same, std::string(100, 'q').c_str());
    EXPECT_EQ(sdslen(grown), 100u);
    EXPECT_EQ(std::string(grown), std::string(100, 'q'));
    sdsfree(grown);
}

TEST(Sds, FormattingAppendsWholeText)
{
    // The formatted part is the text, one ">" and a terminator: 1021 makes 1023 bytes, 1022 makes
    // 1024 and 1023 makes 1025. The cases so fall on both sides of 1024, and 5000 goes well past
    // it.
    for (size_t length : { 10u, 1021u, 1022u, 1023u, 1024u, 5000u }) {
        sds s = sdsnew("<");
        const std::string text(length, 'x');
        s = sdscatprintf(s, "%s>", text.c_str());
        EXPECT_EQ(std::string(s), "<" + text + ">") << length;
        EXPECT_EQ(sdslen(s), length + 2);
        sdsfree(s);
    }
    // A long format (more than 512 characters) starts on the heap.
    const std::string format(700, 'f');
    sds s = sdscatprintf(sdsempty(), "%s%d", format.c_str(), 42);
    EXPECT_EQ(std::string(s), format + "42");
    sdsfree(s);
}

TEST(Sds, SmallOperations)
{
    sds s = sdsnew("abc");
    // Appending null is a no-op that returns the same string.
    EXPECT_EQ(sdscat(s, nullptr), s);
    EXPECT_EQ(sdslen(s), 3u);

    sds z = sdsnewlen("a\0b", 3);
    EXPECT_EQ(sdslen(z), 3u);
    // Joining uses the stored lengths, so the zero byte inside z does not cut it short: 3 + 3
    // gives 6 bytes.
    z = sdscatsds(z, s);
    EXPECT_EQ(bytesOf(z, sdslen(z)), std::string("a\0babc", 6));
    // Measures the text again up to its first zero byte, which follows the "a"; the length drops
    // from 6 to 1.
    sdsupdatelen(z);
    EXPECT_EQ(sdslen(z), 1u);
    sdsclear(z);
    EXPECT_EQ(sdslen(z), 0u);
    // The allocation is 8 header bytes, the used and the free room, and one byte for the
    // terminator. The used part is 0 after the clear.
    EXPECT_EQ(sdsAllocSize(z), 8 + sdsavail(z) + 1);

    sds d = sdsdup(s);
    EXPECT_NE(d, s);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(sdsdup(nullptr), nullptr);
    // Growing from 3 to 6 fills the new part with zero bytes and counts them in the length.
    d = sdsgrowzero(d, 6);
    EXPECT_EQ(bytesOf(d, sdslen(d)), std::string("abc\0\0\0", 6));
    d = sdsRemoveFreeSpace(d);
    EXPECT_EQ(sdsavail(d), 0u);

    sds room = sdsnewEmpty(8);
    // Writing straight into the free room changes neither the length nor the terminator.
    // sdsIncrLen has to follow to set both; with a negative amount it trims the end.
    memcpy(room, "hi", 2);
    sdsIncrLen(room, 2);
    EXPECT_STREQ(room, "hi");
    sdsIncrLen(room, -1);
    EXPECT_STREQ(room, "h");

    sdsfree(s);
    sdsfree(z);
    sdsfree(d);
    sdsfree(room);
    sdsfree(nullptr);
}

TEST(SdsDeathTest, IncrLenBeyondRoomStops)
{
    // This style runs each death statement in a freshly started child process, which suits a
    // program that uses threads. The parent's string is never changed, so the second check still
    // starts from length 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    sds s = sdsnewEmpty(2);
    // Asks for 3 with 2 free; the next check takes 1 away from a length of 0. The patterns are
    // regular expressions, hence the escaped parentheses.
    EXPECT_DEATH(sdsIncrLen(s, 3), "sh->free >= \\(unsigned int\\) incr");
    EXPECT_DEATH(sdsIncrLen(s, -1), "sh->len >= \\(unsigned int\\) \\(-incr\\)");
    sdsfree(s);
}

// ---- log groups

TEST(LogGroup, GoldenBytesOfOneLog)
{
    log_group *group = log_group_create();
    addLog(group, 0, { { "a", "b" } });
    // 16 serialised bytes plus a fixed 104; the sample group further down shows the same surplus.
    EXPECT_EQ(group->estimated_size, 120u);
    EXPECT_EQ(group->log_count, 1u);
    // 0A 0E opens a log of 14 bytes, 08 its time, 12 06 a pair of 6 bytes, and inside it 0A 01 61
    // is the key and 12 01 62 the value. The time given was 0, but the five bytes 83 E6 C1 DA 04
    // read 1263563523: too small a time is raised, which keeps the field five bytes long.
    EXPECT_EQ(hex(serializePlain(group)), "0A0E0883E6C1DA0412060A0161120162");
    log_group_destroy(group);

    group = log_group_create();
    addLog(group, 1700000000, {});
    const std::string bytes = serializePlain(group);
    // Two bytes open the log, one marks the time and five hold it. A log without pairs is still a
    // valid log.
    ASSERT_EQ(bytes.size(), 8u);
    EXPECT_EQ(hex(bytes.substr(0, 3)), "0A0608");
    ProtoGroup decoded;
    ASSERT_TRUE(parseLogGroup(bytes, decoded));
    ASSERT_EQ(decoded.logs.size(), 1u);
    EXPECT_EQ(decoded.logs[0].time, 1700000000u);
    EXPECT_EQ(decoded.logs[0].timeBytes, 5);
    EXPECT_TRUE(decoded.logs[0].contents.empty());
    log_group_destroy(group);
}

TEST(LogGroup, LongKeyTakesTwoByteLength)
{
    log_group *group = log_group_create();
    // 128 is the first length that no longer fits one varint byte and is written 80 01. The pair
    // around it, 134 bytes, and the log, 143 bytes, need two-byte lengths as well.
    const std::string key(128, 'k');
    addLog(group, 1700000000, { { key, "v" } });
    const std::string bytes = serializePlain(group);
    // 0A <log len> 08 <5 time bytes> 12 <pair len> 0A 80 01 <key>...
    const size_t keyField = bytes.find(std::string("\x0A\x80\x01", 3), 3);
    ASSERT_NE(keyField, std::string::npos);
    EXPECT_EQ(bytes.substr(keyField + 3, 128), key);
    ProtoGroup decoded;
    ASSERT_TRUE(parseLogGroup(bytes, decoded));
    EXPECT_EQ(decoded.logs[0].contents[0], Pair(key, "v"));
    log_group_destroy(group);
}

TEST(LogGroup, FullGroupDecodesIndependently)
{
    log_group *group = sampleGroup();
    const std::string bytes = serializePlain(group);
    // The estimate stays exactly 104 above the real size even with topic, source and tags
    // included.
    EXPECT_EQ(group->estimated_size, bytes.size() + 104);

    ProtoGroup decoded;
    std::string error;
    ASSERT_TRUE(parseLogGroup(bytes, decoded, &error)) << error;
    // Logs are field 1, topic 3, source 4 and tags 6. The pack id comes last because it was added
    // as the last tag.
    EXPECT_EQ(decoded.fieldOrder, (std::vector<int>{ 1, 1, 3, 4, 6, 6 }));
    ASSERT_EQ(decoded.logs.size(), 2u);
    EXPECT_EQ(decoded.logs[0].time, 1700000000u);
    EXPECT_EQ(decoded.logs[0].contents,
              (std::vector<Pair>{ { "event", "open" }, { "window", "main" } }));
    EXPECT_EQ(decoded.logs[1].contents[0].second, std::string(200, 'x'));
    EXPECT_EQ(decoded.topic, std::string("topic-1"));
    EXPECT_EQ(decoded.source, std::string("undefined"));
    EXPECT_EQ(decoded.tags,
              (std::vector<Pair>{ { "host", "ws-01" }, { "__pack_id__", "0123456789ABCDEF-1A" } }));

    // Serialising again gives the same bytes: the tail is written behind the logs each time.
    EXPECT_EQ(serializePlain(group), bytes);
    log_group_destroy(group);
}

TEST(LogGroup, WithoutTopicOrSourceOnlyLogsAndTags)
{
    log_group *group = log_group_create();
    addLog(group, 1700000000, { { "a", "1" } });
    add_tag(group, "t", 1, "v", 1);
    ProtoGroup decoded;
    ASSERT_TRUE(parseLogGroup(serializePlain(group), decoded));
    EXPECT_EQ(decoded.fieldOrder, (std::vector<int>{ 1, 6 }));
    // The fields are absent altogether, not written as empty text.
    EXPECT_FALSE(decoded.topic.has_value());
    EXPECT_FALSE(decoded.source.has_value());
    log_group_destroy(group);
}

TEST(LogGroup, ManyLogsSurviveBufferGrowth)
{
    log_group *group = log_group_create();
    // The padding runs from 0 to 299 bytes, so empty values and both one-byte and two-byte lengths
    // occur while the buffer grows. A length or offset lost in a move would show up in some later
    // log.
    for (int i = 0; i < 3000; ++i)
        addLog(group, 1700000000 + i,
               { { "i", std::to_string(i) }, { "pad", std::string(i % 300, 'p') } });
    ProtoGroup decoded;
    ASSERT_TRUE(parseLogGroup(serializePlain(group), decoded));
    ASSERT_EQ(decoded.logs.size(), 3000u);
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(decoded.logs[i].time, 1700000000u + i);
        ASSERT_EQ(decoded.logs[i].contents[0].second, std::to_string(i));
        ASSERT_EQ(decoded.logs[i].contents[1].second.size(), static_cast<size_t>(i % 300));
    }
    log_group_destroy(group);
}

TEST(LogGroup, Lz4BodyDecompressesToThePlainSerialisation)
{
    log_group *group = sampleGroup();
    // The repeated text makes the body compressible. Without it the check that the compressed
    // length is smaller would not be certain to hold.
    for (int i = 0; i < 200; ++i)
        addLog(group, 1700000100,
               { { "seq", std::to_string(i) }, { "text", "repeated text repeated text" } });
    const std::string plain = serializePlain(group);
    lz4_log_buf *buf = serialize_to_proto_buf_with_malloc_lz4(group);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(buf->raw_length, plain.size());
    EXPECT_LT(buf->length, buf->raw_length);
    std::string out(buf->raw_length, '\0');
    // Returns the number of bytes written, or a negative number for a bad block. The output buffer
    // can be sized exactly because raw_length travels with the compressed data.
    const int n
        = LZ4_decompress_safe(reinterpret_cast<const char *>(buf->data), &out[0],
                              static_cast<int>(buf->length), static_cast<int>(buf->raw_length));
    EXPECT_EQ(n, static_cast<int>(plain.size()));
    EXPECT_EQ(out, plain);
    free_lz4_log_buf(buf);
    log_group_destroy(group);
}

TEST(LogGroup, GroupWithoutLogs)
{
    log_group *group = log_group_create();
    add_tag(group, "t", 1, "v", 1);
    // The two forms differ when there are no logs: the compressed one returns null, which callers
    // must test for, and the plain one returns an empty buffer. The tag alone is not written.
    EXPECT_EQ(serialize_to_proto_buf_with_malloc_lz4(group), nullptr);
    lz4_log_buf *plain = serialize_to_proto_buf_with_malloc_no_lz4(group);
    EXPECT_EQ(plain->length, 0u);
    free_lz4_log_buf(plain);
    log_group_destroy(group);
}

TEST(LogGroup, VarintHelpers)
{
    struct Case
    {
        uint32_t value;
        std::string bytes;
    };
    // A varint holds 7 bits per byte, lowest first, with the high bit set while more follow. 127
    // is 7F and 128 is 80 01. The cases sit on both sides of each change in length.
    const std::vector<Case> cases = { { 0, "00" },
                                      { 127, "7F" },
                                      { 128, "8001" },
                                      { 16383, "FF7F" },
                                      { 16384, "808001" },
                                      { (1u << 21) - 1, "FFFF7F" },
                                      { 1u << 21, "80808001" },
                                      { (1u << 28) - 1, "FFFFFF7F" },
                                      { 1u << 28, "8080808001" },
                                      { UINT32_MAX, "FFFFFFFF0F" } };
    for (const auto &c : cases) {
        // Five bytes are the most that 32 bits can need: 5 * 7 = 35.
        uint8_t out[5];
        const uint32_t n = uint32_pack(c.value, out);
        EXPECT_EQ(n, uint32_size(c.value)) << c.value;
        EXPECT_EQ(hexUpper(out, n), c.bytes) << c.value;
        EXPECT_EQ(scan_varint(10, out), n);
        EXPECT_EQ(parse_uint32(n, out), c.value);
    }
    // Each byte announces another, so no end is found within the limit and the scan reports 0. The
    // last check gets 0 the same way by stopping after the first byte of 81 01.
    const uint8_t unfinished[] = { 0x80, 0x80, 0x80 };
    EXPECT_EQ(scan_varint(3, unfinished), 0u);
    EXPECT_EQ(scan_varint(2, reinterpret_cast<const uint8_t *>("\x81\x01")), 2u);
    EXPECT_EQ(scan_varint(1, reinterpret_cast<const uint8_t *>("\x81\x01")), 0u);
}

// ---- rewriting log times

TEST(FixLogGroupTime, RewritesOnlyTheTimeBytes)
{
    log_group *group = sampleGroup();
    const std::string original = serializePlain(group);
    log_group_destroy(group);

    std::string body = original;
    // The result counts the logs rewritten. The old and the new time both take five varint bytes,
    // so nothing behind them has to move and the lengths stay valid.
    EXPECT_EQ(fix_log_group_time(&body[0], body.size(), 1800000000), 2);
    ASSERT_EQ(body.size(), original.size());
    size_t changed = 0;
    // Counts the bytes that differ. Some must, and no more than the time fields can hold.
    for (size_t i = 0; i < body.size(); ++i)
        changed += body[i] != original[i];
    EXPECT_GT(changed, 0u);
    EXPECT_LE(changed, 10u); // at most the 5 time bytes of each of the two logs

    ProtoGroup before, after;
    ASSERT_TRUE(parseLogGroup(original, before));
    ASSERT_TRUE(parseLogGroup(body, after));
    for (const auto &log : after.logs) {
        EXPECT_EQ(log.time, 1800000000u);
        EXPECT_EQ(log.timeBytes, 5);
    }
    EXPECT_EQ(after.logs[0].contents, before.logs[0].contents);
    EXPECT_EQ(after.topic, before.topic);
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.tags, before.tags);
}

TEST(FixLogGroupTime, LeavesBodiesAloneWhenItShould)
{
    log_group *group = sampleGroup();
    const std::string original = serializePlain(group);
    log_group_destroy(group);

    struct Case
    {
        const char *name;
        std::string body;
        uint32_t time;
        int result;
    };
    // 1A marks field 3 where a log, field 1, is expected.
    std::string lateStart = original;
    lateStart[0] = 0x1A;
    // A log whose time takes a single byte: 0A 02 08 01.
    const std::string shortTime("\x0A\x02\x08\x01", 4);
    // A log length whose fifth varint byte does not fit 32 bits.
    const std::string hugeLength("\x0A\xFF\xFF\xFF\xFF\x7F", 6);
    // A result of 0 means nothing was rewritten, -1 that the lengths do not make sense. The body
    // must come back unchanged in either case.
    const std::vector<Case> cases = {
        { "time below the minimum", original, LOG_GROUP_MIN_TIME - 1, 0 },
        { "not a log field first", lateStart, 1800000000, 0 },
        { "short time varint", shortTime, 1800000000, 0 },
        { "length beyond 32 bits", hugeLength, 1800000000, -1 },
        { "empty", std::string(), 1800000000, 0 },
    };
    for (const auto &c : cases) {
        std::vector<char> body(c.body.begin(), c.body.end());
        EXPECT_EQ(fix_log_group_time(body.data(), body.size(), c.time), c.result) << c.name;
        EXPECT_EQ(std::string(body.begin(), body.end()), c.body) << c.name;
    }
    EXPECT_EQ(fix_log_group_time(nullptr, 10, 1800000000), 0);
}

TEST(FixLogGroupTime, TruncatedBodiesFailCleanly)
{
    log_group *group = sampleGroup();
    const std::string original = serializePlain(group);
    log_group_destroy(group);
    ProtoGroup decoded;
    ASSERT_TRUE(parseLogGroup(original, decoded));
    // One tag byte, one length byte and the content. Reading a single length byte is enough
    // because the sample's first log has 37 bytes, below 128, so it ends at 39.
    const size_t firstLogEnd = 2 + static_cast<uint8_t>(original[1]);

    for (size_t cut = 1; cut < original.size(); ++cut) {
        // Exactly sized heap copy, so a read or write past the end is caught by the sanitizer.
        std::vector<char> body(original.begin(), original.begin() + static_cast<long>(cut));
        const int result = fix_log_group_time(body.data(), body.size(), 1800000000);
        // A failure must leave every byte as it was, even if the damage lies behind a complete
        // first log. The lengths therefore have to be checked before the first time is written.
        if (result < 0) {
            EXPECT_EQ(std::string(body.begin(), body.end()), original.substr(0, cut)) << cut;
        }
        // Within the first log the cut is bound to break a length. Further on no result is fixed
        // here, since a cut may also fall between two fields.
        if (cut < firstLogEnd) {
            EXPECT_EQ(result, -1) << cut;
        }
    }
}

// ---- digests, signature, date

TEST(Digest, Md5UpperCaseHex)
{
    struct Case
    {
        std::string input;
        std::string md5;
    };
    // The last input has a zero byte and a byte above 127, so the digest must go by the given
    // length. Its expected value comes from a second implementation in the test support.
    const std::vector<Case> cases
        = { { "", "D41D8CD98F00B204E9800998ECF8427E" },
            { "abc", "900150983CD24FB0D6963F7D28E17F72" },
            { std::string("\0\xff", 2), md5Hex(std::string("\0\xff", 2)) } };
    for (const auto &c : cases) {
        // 32 hexadecimal digits and the terminator.
        char out[33] = {};
        md5_to_string(c.input.data(), static_cast<int>(c.input.size()), out);
        EXPECT_EQ(std::string(out), c.md5);
    }
}

TEST(Digest, HmacSha1AndSignature)
{
    // RFC 2202 test cases 2 and 6 (key longer than a block).
    const std::string key2 = "Jefe";
    const std::string data2 = "what do ya want for nothing?";
    // SHA-1 works on blocks of 64 bytes; a key of 80 has to be hashed down before use.
    const std::string key6(80, '\xaa');
    const std::string data6 = "Test Using Larger Than Block-Size Key - Hash Key First";

    unsigned char digest[20];
    // Key and data lengths are given in bits, hence the factor 8. signature_to_base64 below takes
    // bytes.
    hmac_sha1(digest, key2.data(), static_cast<uint16_t>(key2.size() * 8), data2.data(),
              static_cast<uint32_t>(data2.size() * 8));
    EXPECT_EQ(hexUpper(digest, 20), "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79");
    hmac_sha1(digest, key6.data(), static_cast<uint16_t>(key6.size() * 8), data6.data(),
              static_cast<uint32_t>(data6.size() * 8));
    EXPECT_EQ(hexUpper(digest, 20), "AA4AE5E15272D00E95705637CE8A3B55ED402112");

    // The incremental form gives the same over a message of more than one block.
    const std::string longText(150, 'm');
    hmac_sha1_ctx_t ctx;
    hmac_sha1_init(&ctx, key2.data(), static_cast<uint16_t>(key2.size() * 8));
    // The 150 bytes are split as 64 + 64 + 22. nextBlock takes whole blocks only; the remainder
    // goes to lastBlock with its length in bits.
    hmac_sha1_nextBlock(&ctx, longText.data());
    hmac_sha1_nextBlock(&ctx, longText.data() + 64);
    hmac_sha1_lastBlock(&ctx, longText.data() + 128, 22 * 8);
    unsigned char incremental[20];
    hmac_sha1_final(incremental, &ctx);
    hmac_sha1(digest, key2.data(), static_cast<uint16_t>(key2.size() * 8), longText.data(),
              static_cast<uint32_t>(longText.size() * 8));
    EXPECT_EQ(hexUpper(incremental, 20), hexUpper(digest, 20));

    char base64[64] = {};
    const int n = signature_to_base64(data2.data(), static_cast<int>(data2.size()), key2.data(),
                                      static_cast<int>(key2.size()), base64);
    // 20 digest bytes make 28 characters, the last of them padding. The count is needed because
    // the encoder writes no terminator.
    EXPECT_EQ(n, 28);
    EXPECT_EQ(std::string(base64, n), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_EQ(std::string(base64, n), hmacSha1Base64(key2, data2));
}

TEST(Digest, Sha1)
{
    unsigned char digest[20];
    sha1(digest, "abc", 24);
    EXPECT_EQ(hexUpper(digest, 20), "A9993E364706816ABA3E25717850C26C9CD0D89D");

    // 56 bytes fit one block, but the end marker and the 8-byte length bring them to 65, so
    // padding spills into a second block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    sha1(digest, twoBlocks.data(), static_cast<uint32_t>(twoBlocks.size() * 8));
    EXPECT_EQ(hexUpper(digest, 20), "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");

    const std::string block(64, 'b');
    sha1_ctx_t ctx;
    sha1_init(&ctx);
    sha1_nextBlock(&ctx, block.data());
    sha1_lastBlock(&ctx, "abc", 24);
    unsigned char incremental[20];
    sha1_ctx2hash(incremental, &ctx);
    const std::string whole = block + "abc";
    sha1(digest, whole.data(), static_cast<uint32_t>(whole.size() * 8));
    EXPECT_EQ(hexUpper(incremental, 20), hexUpper(digest, 20));

    // A partial byte is refused rather than hashed wrongly.
    sha1(digest, "abc", 23);
    EXPECT_EQ(hexUpper(digest, 20), std::string(40, '0'));
}

TEST(Digest, Base64WithoutTerminator)
{
    // One leftover byte ends in two padding characters, two in one, and a multiple of three in
    // none. The last case produces both special characters, + and /.
    const std::vector<std::pair<std::string, std::string>> cases
        = { { "", "" },
            { "f", "Zg==" },
            { "fo", "Zm8=" },
            { "foo", "Zm9v" },
            { "foob", "Zm9vYg==" },
            { "foobar", "Zm9vYmFy" },
            { std::string("\xfb\xff", 2), "+/8=" } };
    for (const auto &c : cases) {
        char out[32];
        // The filler makes any write behind the result visible: the character at out[n] must still
        // be '#', also for empty input, where n is 0.
        memset(out, '#', sizeof out);
        const int n = vex_base64_encode(reinterpret_cast<const unsigned char *>(c.first.data()),
                                        static_cast<int>(c.first.size()), out);
        EXPECT_EQ(std::string(out, n), c.second);
        EXPECT_EQ(out[n], '#');
    }
}

TEST(HttpDate, EnglishNamesInUtc)
{
    char buffer[64];
    EXPECT_EQ(format_gmt_time_str(1609459200, buffer, sizeof buffer), 29);
    EXPECT_STREQ(buffer, "Fri, 01 Jan 2021 00:00:00 GMT");
    // The last second of a leap day, in a century year that is a leap year.
    format_gmt_time_str(951782400 + 86399, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Tue, 29 Feb 2000 23:59:59 GMT");

    // get_now_time_str takes no time argument, so the clock is fixed while it runs and released
    // afterwards for the tests that follow.
    FakeClock::install(1700000000);
    EXPECT_EQ(get_now_time_str(buffer, sizeof buffer), 29);
    EXPECT_STREQ(buffer, "Tue, 14 Nov 2023 22:13:20 GMT");
    FakeClock::uninstall();

    // Room for seven characters and the terminator; the date is cut to fit.
    char small[8];
    format_gmt_time_str(1609459200, small, sizeof small);
    EXPECT_STREQ(small, "Fri, 01");
}

// ---- diagnostic printer

TEST(DiagnosticPrinter, FormatLevelAndCut)
{
    // The level is shared by the whole program, and the expectations below hold only at WARN.
    ASSERT_EQ(vex_log_level_kru.load(), VEX_LOG_LEVEL_WARN);
    StdoutCapture capture;
    // Newlines at the end of a message are dropped and exactly two are put behind each report, so
    // the next report starts right after them.
    vex_warn_log("trailing %d\n\n\n", 1);
    vex_error_log("plain");
    vex_info_log("not printed at the start level");
    vex_debug_log("not printed either");
    vex_warn_log("%s", std::string(3000, 'L').c_str());
    const std::string out = capture.stop();

    const std::string file = "LogEncodingTest.cpp:";
    const size_t first = out.find("[WARN] [" + file);
    ASSERT_EQ(first, 0u) << out;
    const size_t firstEnd = out.find("\n");
    EXPECT_EQ(out.substr(firstEnd - 10, 10), "trailing 1");
    EXPECT_EQ(out.substr(firstEnd, 3), "\n\n[");
    EXPECT_NE(out.find("] plain\n\n"), std::string::npos);
    EXPECT_NE(out.find("[ERROR] [" + file), std::string::npos);
    EXPECT_EQ(out.find("not printed"), std::string::npos);

    // The search starts behind the first warning and passes over the ERROR report, so it finds the
    // long one.
    const size_t longStart = out.find("[WARN]", firstEnd);
    ASSERT_NE(longStart, std::string::npos);
    const std::string longReport = out.substr(longStart);
    // The cut counts the level and file prefix too: 1019 characters in all, then the two newlines,
    // which are kept even when the text is shortened.
    EXPECT_EQ(longReport.size(), 1019u + 2);
    EXPECT_EQ(longReport.substr(1019), "\n\n");
}

TEST(DiagnosticPrinter, LevelCanBeRaised)
{
    StdoutCapture capture;
    vex_log_set_level_kru(VEX_LOG_LEVEL_DEBUG);
    vex_debug_log("now printed");
    // Puts back the level that the test above asserts, and shows in passing that lowering it takes
    // effect at once.
    vex_log_set_level_kru(VEX_LOG_LEVEL_WARN);
    vex_info_log("hidden again");
    const std::string out = capture.stop();
    EXPECT_NE(out.find("[DEBUG] ["), std::string::npos);
    EXPECT_NE(out.find("now printed"), std::string::npos);
    EXPECT_EQ(out.find("hidden again"), std::string::npos);
}

// ---- re-stamping a buffer before a late attempt

TEST(RebuildTime, RestampsOrLeavesTheBufferAlone)
{
    log_group *group = sampleGroup();
    lz4_log_buf *lz4 = serialize_to_proto_buf_with_malloc_lz4(group);
    lz4_log_buf *plain = serialize_to_proto_buf_with_malloc_no_lz4(group);
    // The buffers hold their own bytes and outlive the group.
    log_group_destroy(group);

    // The block itself is good, but it claims one byte more than it yields.
    lz4_log_buf *wrongSize = create_lz4_log_buf(lz4->data, lz4->length, lz4->raw_length + 1);
    std::string garbage(reinterpret_cast<const char *>(lz4->data), lz4->length);
    // In an LZ4 block these two bytes announce a run of at least 270 literal bytes.
    garbage[0] = '\xff';
    garbage[1] = '\xff';
    lz4_log_buf *corrupt = create_lz4_log_buf(garbage.data(), garbage.size(), lz4->raw_length);
    // Ten bytes of a first log that runs to byte 39.
    lz4_log_buf *truncated = create_lz4_log_buf(plain->data, 10, 10); // inside the first log

    struct Case
    {
        const char *name;
        lz4_log_buf *buf;
        int compressed;
        bool rebuilt;
    };
    // The flag says how to read the body. Failure is reported only through the output pointer,
    // which stays null.
    const std::vector<Case> cases = {
        { "LZ4 body", lz4, 1, true },
        { "plain body, not decompressed", plain, 0, true },
        { "decompressed size differs from the raw size", wrongSize, 1, false },
        { "corrupt LZ4 body", corrupt, 1, false },
        { "truncated plain body", truncated, 0, false },
    };
    // _rebuild_time is given no time, so the new stamp comes from this clock.
    FakeClock::install(1800000000);
    for (const auto &c : cases) {
        lz4_log_buf *out = nullptr;
        StdoutCapture quiet; // failures report at FATAL
        _rebuild_time(c.buf, c.compressed, &out);
        quiet.stop();
        ASSERT_EQ(out != nullptr, c.rebuilt) << c.name;
        if (out == nullptr)
            continue;
        // The new time takes as many bytes as the old, so the uncompressed size may not change,
        // whereas the compressed length may.
        EXPECT_EQ(out->raw_length, c.buf->raw_length) << c.name;
        std::string raw(out->raw_length, '\0');
        // The result comes back in the same form as the input, so a compressed one has to be
        // unpacked before it can be decoded.
        if (c.compressed)
            ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char *>(out->data), &raw[0],
                                          static_cast<int>(out->length),
                                          static_cast<int>(raw.size())),
                      static_cast<int>(raw.size()));
        else
            raw.assign(reinterpret_cast<const char *>(out->data), out->length);
        ProtoGroup decoded;
        ASSERT_TRUE(parseLogGroup(raw, decoded)) << c.name;
        for (const auto &log : decoded.logs)
            EXPECT_EQ(log.time, 1800000000u) << c.name;
        // Only the times may differ; the pack id has to survive the rebuild.
        EXPECT_EQ(decoded.tag("__pack_id__"), "0123456789ABCDEF-1A") << c.name;
        // The rebuilt buffer is a new one that the caller frees. The input stays the caller's too
        // and is freed at the end, whether or not the rebuild worked.
        free_lz4_log_buf(out);
    }
    FakeClock::uninstall();
    for (lz4_log_buf *b : { lz4, plain, wrongSize, corrupt, truncated })
        free_lz4_log_buf(b);
}
