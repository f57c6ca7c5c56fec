#include "wire/BridgeWire.h"
#include "wire/ProcessSwitches.h"

#include "include/cef_process_message.h"
#include "include/cef_values.h"

#include <QDataStream>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tevcef;

TEST(CefListValue, SettersGrowAndGettersCheckTypes)
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    EXPECT_EQ(list->GetSize(), 0u);
    // Writing past the end grows the list to index + 1: index 2 gives size 3, and the skipped
    // entries 0 and 1 become null. Index 3 is still outside, so its type is invalid and not null.
    EXPECT_TRUE(list->SetString(2, "two"));
    ASSERT_EQ(list->GetSize(), 3u);
    EXPECT_EQ(list->GetType(0), VTYPE_NULL);
    EXPECT_EQ(list->GetType(1), VTYPE_NULL);
    EXPECT_EQ(list->GetType(2), VTYPE_STRING);
    EXPECT_EQ(list->GetType(3), VTYPE_INVALID);

    list->SetInt(0, 7);
    list->SetDouble(1, 2.5);
    EXPECT_EQ(list->GetInt(0), 7);
    EXPECT_EQ(list->GetDouble(0), 7.0); // an int reads as a double
    EXPECT_EQ(list->GetInt(1), 0); // a double does not read as an int
    // A getter that meets another type or an index outside the list does not fail. It answers with
    // the empty value of its own type: an empty string here, false for index 9, a null list for
    // the string at index 2.
    EXPECT_EQ(list->GetString(0).toQString(), QString());
    EXPECT_EQ(list->GetString(2).toQString(), "two");
    EXPECT_FALSE(list->GetBool(9));
    EXPECT_FALSE(list->GetList(2));

    EXPECT_TRUE(list->SetSize(1));
    EXPECT_EQ(list->GetSize(), 1u);
    // Shrinking drops entries for good: after growing back to 3, index 2 is null and no longer
    // "two".
    EXPECT_TRUE(list->SetSize(3));
    EXPECT_EQ(list->GetType(2), VTYPE_NULL);
    EXPECT_TRUE(list->Remove(0));
    EXPECT_FALSE(list->Remove(5));
    // Only the first Remove took an entry out, 3 to 2; the refused one at index 5 changed nothing.
    EXPECT_EQ(list->GetSize(), 2u);
}

TEST(CefListValue, NestedValuesAreCopiedInAndSharedOut)
{
    CefRefPtr<CefListValue> inner = CefListValue::Create();
    inner->SetString(0, "a");
    CefRefPtr<CefListValue> outer = CefListValue::Create();
    // Storing copies the list, so the later change to inner does not reach outer.
    outer->SetList(0, inner);
    inner->SetString(0, "changed after storing");
    EXPECT_EQ(outer->GetList(0)->GetString(0).toQString(), "a");

    // What a getter returns is the stored entry.
    outer->GetList(0)->SetInt(1, 5);
    EXPECT_EQ(outer->GetList(0)->GetInt(1), 5);

    // A list stored into itself is a snapshot, not a cycle.
    outer->SetList(1, outer);
    // The copy was taken before entry 1 existed, so it has only entry 0.
    EXPECT_EQ(outer->GetList(1)->GetSize(), 1u);

    CefRefPtr<CefListValue> copy = outer->Copy();
    EXPECT_TRUE(copy->IsEqual(outer));
    // Changes a nested list of the copy. If nested lists were shared between copy and original,
    // both would change together and still compare equal.
    copy->GetList(0)->SetBool(0, true);
    EXPECT_FALSE(copy->IsEqual(outer));

    // A null list is accepted and stored as a null entry.
    outer->SetList(2, nullptr);
    EXPECT_EQ(outer->GetType(2), VTYPE_NULL);
}

TEST(CefProcessMessage, CarriesNameAndArguments)
{
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("UserId");
    EXPECT_EQ(message->GetName().toQString(), "UserId");
    message->GetArgumentList()->SetSize(2);
    message->GetArgumentList()->SetString(0, "UserId");
    message->GetArgumentList()->SetString(1, "dGVzdA==");
    EXPECT_FALSE(message->IsReadOnly());
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    EXPECT_EQ(copy->GetArgumentList()->GetString(1).toQString(), "dGVzdA==");
}

namespace {

// Builds a list with the values most likely to be lost on the way: the smallest int, a character
// outside the basic plane, a zero byte in binary data, negative zero and an empty string. The cast
// is needed because wire::encodeMessage gets a ListValueImpl in these tests.
CefRefPtr<ListValueImpl> sampleList()
{
    CefRefPtr<CefListValue> list = CefListValue::Create();
    list->SetNull(0);
    list->SetBool(1, true);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int literal either.
    list->SetInt(2, -2147483647 - 1);
    list->SetDouble(3, 0.1);
    list->SetString(4, QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"));
    const char raw[] = { '\0', '\xff', 'x' };
    // The size is passed explicitly, 3 bytes, since the data starts with a zero byte and would
    // count as empty if read as a C string.
    list->SetBinary(5, CefBinaryValue::Create(raw, sizeof raw));
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    dict->SetString("k", "v");
    dict->SetInt("n", 3);
    list->SetDictionary(6, dict);
    CefRefPtr<CefListValue> nested = CefListValue::Create();
    nested->SetString(0, "deep");
    CefRefPtr<CefListValue> deeper = CefListValue::Create();
    deeper->SetDouble(0, -0.0);
    nested->SetList(1, deeper);
    list->SetList(7, nested);
    list->SetString(8, "");
    return dynamic_cast<ListValueImpl *>(list.get());
}

} // namespace

TEST(ChannelWire, MessagesTravelWithEveryValueType)
{
    CefRefPtr<ListValueImpl> list = sampleList();
    const QByteArray bytes
        = wire::encodeMessage(wire::FrameType::MessageToRenderer, 42, "CallbackFunc", list.get());

    wire::FrameReader reader;
    // Byte by byte: frames only come out whole.
    for (int i = 0; i < bytes.size() - 1; ++i) {
        reader.append(bytes.mid(i, 1));
        ASSERT_FALSE(reader.next().has_value());
    }
    reader.append(bytes.right(1));
    std::optional<wire::Frame> frame = reader.next();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->type, wire::FrameType::MessageToRenderer);
    EXPECT_EQ(frame->message.browserId, 42);
    EXPECT_EQ(frame->message.name, "CallbackFunc");
    ASSERT_TRUE(frame->message.arguments);
    EXPECT_TRUE(frame->message.arguments->IsEqual(list.get()));
    // Negative zero compares equal to zero in floating point, so the sign is checked on its own.
    EXPECT_TRUE(std::signbit(frame->message.arguments->GetList(7)->GetList(1)->GetDouble(0)));
    // No bytes are left over. An empty answer without damage means the reader just waits for the
    // next frame.
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_FALSE(reader.damaged());
}

TEST(ChannelWire, FramesOfEveryKindRoundTrip)
{
    wire::Call call;
    call.id = 9;
    call.browserId = 3;
    call.extension = 1;
    call.contextId = "ctx";
    call.mainFrame = false;
    call.frameUrl = "http://127.0.0.1/frame";
    call.name = "echo";
    call.args = "[\"x\",1]";
    // Five frames lie back to back in one buffer, so the reader must find each boundary itself and
    // return them in the order written.
    QByteArray stream = wire::encodeHello({ { "v8/a", "var a;" }, { "v8/b", "" } })
        + wire::encodeCall(call) + wire::encodeCallResult({ 9, "{\"v\":1}" })
        + wire::encodeBrowserEvent(wire::FrameType::BrowserCreated, { 5, true })
        + wire::encodeMessage(wire::FrameType::MessageToBrowser, 5, "sendMessage", nullptr);

    wire::FrameReader reader;
    reader.append(stream);
    auto hello = reader.next();
    ASSERT_TRUE(hello);
    ASSERT_EQ(hello->extensions.size(), 2);
    EXPECT_EQ(hello->extensions[0].name, "v8/a");
    EXPECT_EQ(hello->extensions[0].code, "var a;");
    auto c = reader.next();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->call.id, 9u);
    EXPECT_EQ(c->call.browserId, 3);
    EXPECT_EQ(c->call.extension, 1);
    EXPECT_EQ(c->call.contextId, "ctx");
    EXPECT_FALSE(c->call.mainFrame);
    EXPECT_EQ(c->call.frameUrl, "http://127.0.0.1/frame");
    EXPECT_EQ(c->call.args, QByteArray("[\"x\",1]"));
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result.result, QByteArray("{\"v\":1}"));
    auto b = reader.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->type, wire::FrameType::BrowserCreated);
    EXPECT_TRUE(b->browser.popup);
    auto m = reader.next();
    ASSERT_TRUE(m);
    // The message was encoded with null arguments and arrives with an empty list, so a receiver
    // gets a list in both cases.
    EXPECT_EQ(m->message.arguments->GetSize(), 0u);
    EXPECT_FALSE(reader.next());
}

TEST(ChannelWire, LongCallArgumentsArriveWholeWhereverTheFrameSits)
{
    wire::Call call;
    call.id = 4;
    call.name = "echo";
    call.args = "[\"" + QByteArray(300 * 1024, 'a') + "b\"]";
    const QByteArray longCall = wire::encodeCall(call);
    const QByteArray result = wire::encodeCallResult({ 8, "{}" });
    struct Case
    {
        const char *what;
        QByteArray before, after;
        int piece; // bytes handed to the reader at a time; 0: all at once
    };
    const Case cases[] = {
        { "alone", {}, {}, 0 },
        { "behind another frame", result, {}, 0 },
        { "before another frame", {}, result, 0 },
        { "between frames, in pieces", result, result, 4096 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray stream = c.before + longCall + c.after;
        wire::FrameReader reader;
        std::vector<wire::Frame> frames;
        for (int at = 0; at < stream.size();) {
            const int n = c.piece > 0 ? c.piece : stream.size();
            reader.append(stream.mid(at, n));
            at += n;
            while (std::optional<wire::Frame> f = reader.next())
                frames.push_back(std::move(*f));
        }
        ASSERT_FALSE(reader.damaged());
        ASSERT_EQ(frames.size(), size_t(1 + !c.before.isEmpty() + !c.after.isEmpty()));
        const wire::Frame &f = frames[c.before.isEmpty() ? 0 : 1];
        EXPECT_EQ(f.type, wire::FrameType::Call);
        EXPECT_EQ(f.call.id, 4u);
        EXPECT_EQ(f.call.name, "echo");
        EXPECT_TRUE(f.call.args == call.args);
        for (const wire::Frame &other : frames)
            EXPECT_TRUE(&other == &f || other.result.id == 8u);
        EXPECT_FALSE(reader.holdsBytes());
    }

    // The arguments' length must end the frame.
    for (const int change : { -1, 1 }) {
        QByteArray damaged = longCall;
        const int lengthAt = longCall.size() - call.args.size() - 4;
        const quint32 length = qFromBigEndian<quint32>(damaged.constData() + lengthAt);
        qToBigEndian<quint32>(quint32(int(length) + change), damaged.data() + lengthAt);
        wire::FrameReader reader;
        reader.append(damaged);
        EXPECT_FALSE(reader.next()) << change;
        EXPECT_TRUE(reader.damaged()) << change;
    }
}

TEST(ChannelWire, StartInformationInTheEnvironment)
{
    CefRefPtr<ListValueImpl> info = new ListValueImpl;
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    dict->SetString("warehouseId", "W \"7\" \xE6\x9D\x8E");
    info->SetDictionary(0, dict);
    info->SetInt(1, 7);
    const QString entry = ProcessSwitches::startInfoEntry(*info);
    ASSERT_TRUE(entry.startsWith(QStringLiteral("TEV_RENDERER_START_INFO=")));
    CefRefPtr<ListValueImpl> back
        = ProcessSwitches::startInfoOf(entry.section(QLatin1Char('='), 1).toLatin1());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetSize(), 2u);
    EXPECT_EQ(back->GetDictionary(0)->GetString("warehouseId").toQString(),
              QString::fromUtf8("W \"7\" \xE6\x9D\x8E"));
    EXPECT_EQ(back->GetInt(1), 7);

    const QByteArray whole = entry.section(QLatin1Char('='), 1).toLatin1();
    for (const QByteArray &damaged : { QByteArray(), QByteArray("not base64 at all"),
                                       whole.left(whole.size() / 2), whole + "AAAA" })
        EXPECT_FALSE(ProcessSwitches::startInfoOf(damaged)) << damaged.constData();
}

TEST(ChannelWire, DamagedStreamsStopTheReader)
{
    // A frame starts with a four-byte length, highest byte first, followed by the type byte at
    // offset 4. The cases below are made by changing these bytes of a valid frame or by writing
    // them out in hex.
    const QByteArray good = wire::encodeCallResult({ 1, "{}" });
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    QByteArray unknownType = good;
    unknownType[4] = char(99);
    QByteArray trailing = good;
    trailing.append('x');
    // Raises the lowest length byte by one so that the extra byte lies inside the frame. Otherwise
    // the reader would return the good frame and take the byte for the start of the next.
    trailing[3] = char(trailing[3] + 1);
    // In the last case the length is 2 and both bytes are there, so the frame is complete and it
    // is the fields inside that end too early.
    const Case cases[] = {
        { "zero length", QByteArray(4, '\0') },
        { "huge length", QByteArray::fromHex("7fffffff00") },
        { "unknown type", unknownType },
        { "bytes after the fields", trailing },
        { "truncated fields", QByteArray::fromHex("000000020b00") },
    };
    for (const Case &c : cases) {
        wire::FrameReader reader;
        reader.append(c.bytes);
        EXPECT_FALSE(reader.next()) << c.what;
        EXPECT_TRUE(reader.damaged()) << c.what;
    }
}

TEST(ChannelWire, NestingDeeperThanTheLimitTravelsAsNull)
{
    CefRefPtr<CefListValue> root = CefListValue::Create();
    // Build 600 levels from the inside out.
    CefRefPtr<CefListValue> level = CefListValue::Create();
    level->SetString(0, "bottom");
    for (int i = 0; i < 600; ++i) {
        CefRefPtr<CefListValue> up = CefListValue::Create();
        up->SetList(0, level);
        level = up;
    }
    root->SetList(0, level);
    QByteArray bytes = wire::encodeMessage(wire::FrameType::MessageToBrowser, 1, "deep",
                                           dynamic_cast<ListValueImpl *>(root.get()));
    wire::FrameReader reader;
    reader.append(bytes);
    auto frame = reader.next();
    ASSERT_TRUE(frame);
    int depth = 0;
    CefRefPtr<CefListValue> walk = frame->message.arguments;
    // Follows the first entry of each level down to where the encoder cut the nesting. Uncut, the
    // walk would end at the string "bottom" and not at null. The exact limit is left open; only
    // more than 400 levels must survive.
    while (walk->GetType(0) == VTYPE_LIST) {
        walk = walk->GetList(0);
        ++depth;
    }
    EXPECT_EQ(walk->GetType(0), VTYPE_NULL);
    EXPECT_GT(depth, 400);
}
