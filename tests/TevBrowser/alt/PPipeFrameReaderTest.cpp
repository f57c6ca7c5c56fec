/*
 * Checks how a stream of bytes is cut into messages that stand between a start byte 0x02 and an
 * end byte 0x03. Each case feeds one reader one or more reads and looks at the finished frames,
 * the count of dropped frames, the outcome of the read and the bytes still held. The reader keeps
 * an unfinished frame, or the fact that it is skipping one, from read to read, so the order of the
 * feeds matters and independent cases use a reader of their own.
 */
#include "PPipeFrameReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

using Outcome = PPipeFrameReader::Outcome;

// Adds the two marker bytes; the reader hands the payload back without them.
QByteArray frame(const QByteArray &payload)
{
    return '\x02' + payload + '\x03';
}

struct ReadCase
{
    const char *name;
    QList<QByteArray> reads;
    QList<QByteArray> frames; // over all reads
    // Outcome of the last read only; earlier reads of the same case are not compared.
    Outcome lastOutcome;
    // The start byte counts as buffered: "junk", 0x02, "par" leaves 4 bytes, the stray text being
    // gone.
    int bufferedAfter;
};

} // namespace

TEST(PPipeFrameReader, ReadsAreCutIntoFramesAsTheChannelDefines)
{
    const QByteArray stx("\x02"), etx("\x03");
    const QList<ReadCase> cases = {
        { "two frames in one read", { frame("a") + frame("b") }, { "a", "b" }, Outcome::Empty, 0 },
        { "frame split over two reads", { stx + "ab", "c" + etx }, { "abc" }, Outcome::Empty, 0 },
        { "no start byte", { "xyz" }, {}, Outcome::Cleared, 0 },
        { "frame then stray text", { frame("m") + "stray" }, { "m" }, Outcome::Cleared, 0 },
        { "stray text before a frame", { "junk" + frame("m") }, { "m" }, Outcome::Empty, 0 },
        { "stray text before an unfinished frame", { "junk" + stx + "par" }, {},
          Outcome::Buffered, 4 },
        { "empty frame", { stx + etx }, { "" }, Outcome::Empty, 0 },
        { "NUL ends the read", { frame("a") + QByteArray(1, '\0') + frame("b") }, { "a" },
          Outcome::Empty, 0 },
        { "NUL inside a frame keeps its start", { stx + "ab" + QByteArray(1, '\0') + "cd" + etx },
          {}, Outcome::Buffered, 3 },
        { "second start byte belongs to the message", { stx + "a" + stx + "b" + etx },
          { "a\x02" "b" }, Outcome::Empty, 0 },
        { "end byte before any start is stray", { etx + frame("x") }, { "x" }, Outcome::Empty, 0 },
        { "empty read with nothing buffered", { "" }, {}, Outcome::Cleared, 0 },
        { "unfinished frame grows over three reads", { stx + "a", "b", "c" }, {},
          Outcome::Buffered, 4 },
        { "unfinished frame ends after stray text of a later read",
          { stx + "a", "b" + etx + "zz" }, { "ab" }, Outcome::Cleared, 0 },
    };
    for (const ReadCase &c : cases) {
        // A new reader for each case, so bytes left by a Buffered case can't leak into the next.
        PPipeFrameReader reader;
        QList<QByteArray> frames;
        Outcome last = Outcome::Empty;
        for (const QByteArray &read : c.reads) {
            const PPipeFrameReader::Result result = reader.feed(read);
            frames += result.frames;
            last = result.outcome;
            // Stray text thrown away is not counted here; dropped is for frames over the limit.
            EXPECT_EQ(result.dropped, 0) << c.name;
        }
        EXPECT_EQ(frames, c.frames) << c.name;
        EXPECT_EQ(last, c.lastOutcome) << c.name;
        EXPECT_EQ(reader.bufferedBytes(), c.bufferedAfter) << c.name;
    }
}

// Any cut of the stream, also inside a multi-byte character, gives the same whole messages.
TEST(PPipeFrameReader, MessageSplitAtEveryByteArrivesWhole)
{
    const QString text = QStringLiteral("{\"toDo\":\"打印\",\"params\":\"称重 ✓ 😀\"}");
    const QByteArray stream = frame(text.toUtf8()) + frame("next");
    // Both ends are included: cut 0 makes the first read empty, and cut == size makes the second
    // one empty.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        PPipeFrameReader reader;
        QList<QByteArray> frames = reader.feed(stream.left(cut)).frames;
        frames += reader.feed(stream.mid(cut)).frames;
        ASSERT_EQ(frames.size(), 2) << "cut at " << cut;
        EXPECT_EQ(QString::fromUtf8(frames[0]), text) << "cut at " << cut;
        EXPECT_EQ(frames[1], QByteArray("next")) << "cut at " << cut;
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }
}

TEST(PPipeFrameReader, OverLongFramesAreDroppedAndLaterFramesStillArrive)
{
    // A limit of 8 bytes counts the start byte: payloads of up to 7 bytes pass.
    {
        PPipeFrameReader reader(8);
        // With the start byte the payloads take 8, 9 and 3 bytes, so only the middle one exceeds
        // 8.
        const auto result = reader.feed(frame("1234567") + frame("12345678") + frame("ok"));
        EXPECT_EQ(result.frames, QList<QByteArray>({ "1234567", "ok" }));
        EXPECT_EQ(result.dropped, 1);
    }
    // Arriving in pieces: dropped once it passes the limit, the rest skipped up to its end.
    {
        PPipeFrameReader reader(8);
        // The literal is split because a hex escape takes every hex digit that follows; "\x021234"
        // would be one escape.
        auto result = reader.feed("\x02" "1234");
        EXPECT_EQ(result.outcome, Outcome::Buffered);
        // 5 bytes held plus 5 new ones make 10, over the limit of 8. The frame is counted as
        // dropped now, not when its end arrives.
        result = reader.feed("56789");
        EXPECT_EQ(result.dropped, 1);
        EXPECT_EQ(result.outcome, Outcome::Skipping);
        EXPECT_EQ(reader.bufferedBytes(), 0);
        // A start byte met while skipping opens no new frame; only an end byte stops the skipping.
        result = reader.feed("still the long one, \x02 too");
        EXPECT_EQ(result.outcome, Outcome::Skipping);
        EXPECT_TRUE(result.frames.isEmpty());
        EXPECT_EQ(reader.bufferedBytes(), 0);
        // One read ends the skipping, delivers a whole frame and starts another. dropped stays 0
        // because the long frame was already counted.
        result = reader.feed("end\x03" + frame("next") + "\x02" "par");
        EXPECT_EQ(result.frames, QList<QByteArray>({ "next" }));
        EXPECT_EQ(result.outcome, Outcome::Buffered);
        EXPECT_EQ(result.dropped, 0);
        result = reader.feed("t\x03");
        EXPECT_EQ(result.frames, QList<QByteArray>({ "part" }));
        EXPECT_EQ(result.outcome, Outcome::Empty);
    }
    // The skipped frame's end closing a read leaves nothing to report.
    {
        PPipeFrameReader reader(4);
        // 7 bytes against a limit of 4, so the reader is skipping before the second read.
        reader.feed("\x02" "123456");
        const auto result = reader.feed("789\x03");
        EXPECT_EQ(result.outcome, Outcome::Empty);
        EXPECT_FALSE(reader.isSkipping());
    }
}

// A large frame in many small reads is searched once, not again on every read.
TEST(PPipeFrameReader, LargeFrameInSmallReads)
{
    PPipeFrameReader reader;
    const QByteArray chunk(4096, 'x');
    EXPECT_EQ(reader.feed("\x02").outcome, Outcome::Buffered);
    // The payload grows to 1024 * 4096 = 4194304 bytes, so the default limit has to hold that plus
    // the start byte.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(reader.feed(chunk).outcome, Outcome::Buffered);
    const auto result = reader.feed("\x03");
    ASSERT_EQ(result.frames.size(), 1);
    EXPECT_EQ(result.frames[0].size(), 1024 * 4096);
}
