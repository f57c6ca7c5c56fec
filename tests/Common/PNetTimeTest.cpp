/*
 * Checks the 48-byte network time packets byte by byte and then runs whole exchanges between the
 * clock and a UDP responder on the loopback address. The responder takes a free port, which
 * reaches the clock through TEV_NETTIME_SERVER, so that variable is set before sync() or the
 * ticks. Clock and responder share the test's thread and need its event loop, which is why the
 * tests wait with qWaitFor or qWait instead of sleeping. Hours of ticks are simulated by invoking
 * slotOneSec directly.
 */
#include "PNetTime.h"
#include "LogCapture.h"
#include "PNetTimePacket.h"
#include "ScopedEnv.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

using tevtest::ScopedEnv;

namespace {

// The transmit stamp takes the eight bytes from offset 40, the last field of a 48-byte packet.
QByteArray replyWithTransmitStamp(const QByteArray &stamp, int size = 48)
{
    QByteArray datagram(size, '\0');
    datagram[0] = 0x1C; // version 3, mode 4 (server)
    datagram.replace(40, 8, stamp);
    return datagram;
}

// Turns Unix milliseconds into a stamp: four bytes of seconds since 1900, then four bytes of
// binary fraction, where 2208988800 is the number of seconds from 1900 to 1970.
QByteArray stampFor(qint64 msecsSinceEpoch)
{
    const quint32 seconds = quint32(msecsSinceEpoch / 1000 + 2208988800LL);
    // The extra 1 makes up for the truncating division. For 1 ms, 2^32 / 1000 gives 4294967, which
    // decodes to just under 1 ms and would be cut to 0; 4294968 decodes to 1.
    const quint32 fraction = quint32(((msecsSinceEpoch % 1000) << 32) / 1000 + 1);
    QByteArray stamp(8, '\0');
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first, as network order demands: i = 0 shifts by 24 and i = 3 by
        // 0.
        stamp[i] = char(seconds >> (24 - 8 * i));
        stamp[4 + i] = char(fraction >> (24 - 8 * i));
    }
    return stamp;
}

// An NTP server on 127.0.0.1 that answers every request with the datagrams it is given.
class NtpResponder
{
public:
    NtpResponder()
    {
        // Port 0 lets the system choose a free port, so test runs side by side do not collide;
        // setting() reads the chosen one back.
        m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this]() {
            // Reads until nothing is pending, because readyRead is not emitted again while an
            // earlier datagram is still waiting.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram request = m_socket.receiveDatagram();
                m_requests.append(request.data());
                for (const QByteArray &answer : qAsConst(answers))
                    m_socket.writeDatagram(request.makeReply(answer));
            }
        });
    }
    QByteArray setting() const { return "127.0.0.1:" + QByteArray::number(m_socket.localPort()); }
    const QList<QByteArray> &requests() const { return m_requests; }

    // Sent in list order for each request. While the list is empty, requests are recorded but not
    // answered.
    QList<QByteArray> answers;

private:
    QUdpSocket m_socket;
    QList<QByteArray> m_requests;
};

} // namespace

TEST(PNetTimePacketTest, DecodesTheTransmitStamp)
{
    // 0x83AA7E80 is 2208988800, the start of 1970, and a fraction of 0x80000000 is half a second,
    // hence 500. The fraction 0xFFFFFFFF has to give 999 and not round up to the next second.
    struct Case
    {
        QByteArray stamp;
        qint64 msecs;
    } cases[] = {
        { QByteArray::fromHex("83AA7E8080000000"), 500 },
        { QByteArray::fromHex("83AA7E8000000000"), 0 },
        { QByteArray::fromHex("83AA7E81FFFFFFFF"), 1999 },
        { QByteArray::fromHex("E9ED00AB40000000"), 1715634731250LL }, // 2024-05-13 21:12:11.250 UTC
        // After the 2036 era change the seconds start again from 0.
        { QByteArray::fromHex("0000000100000000"), (4294967296LL - 2208988800LL + 1) * 1000 },
    };
    for (const Case &c : cases) {
        const QByteArray datagram = replyWithTransmitStamp(c.stamp);
        PNetTimePacket::ServerTime time;
        ASSERT_TRUE(PNetTimePacket::decodeReply(
            reinterpret_cast<const unsigned char *>(datagram.constData()), 48, time));
        EXPECT_EQ(time.msecsSinceEpoch, c.msecs) << c.stamp.toHex().constData();
    }
    const QByteArray first = replyWithTransmitStamp(QByteArray::fromHex("83AA7E8080000000"));
    PNetTimePacket::ServerTime time;
    PNetTimePacket::decodeReply(reinterpret_cast<const unsigned char *>(first.constData()), 48,
                                time);
    // The seconds field keeps the raw count from 1900; only msecsSinceEpoch is moved to the Unix
    // epoch.
    EXPECT_EQ(time.seconds, 2208988800u);
    EXPECT_EQ(time.milliseconds, 500u);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(time.msecsSinceEpoch, Qt::UTC)
                  .toString("yyyy-MM-dd hh:mm:ss.zzz"),
              "1970-01-01 00:00:00.500");
}

TEST(PNetTimePacketTest, ShortRepliesAreRejected)
{
    // The bytes form a valid reply and only the stated size varies, so the size alone causes the
    // refusal; 47 is one below the limit.
    const QByteArray datagram = replyWithTransmitStamp(QByteArray::fromHex("83AA7E8080000000"));
    PNetTimePacket::ServerTime time;
    // A marker value: a refused reply must leave the caller's result as it was.
    time.msecsSinceEpoch = 77;
    for (std::size_t size : { 0, 8, 40, 47 }) {
        EXPECT_FALSE(PNetTimePacket::decodeReply(
            reinterpret_cast<const unsigned char *>(datagram.constData()), size, time));
        EXPECT_EQ(time.msecsSinceEpoch, 77);
    }
    EXPECT_FALSE(PNetTimePacket::decodeReply(nullptr, 48, time));
}

TEST(PNetTimePacketTest, BuildsTheClientRequest)
{
    unsigned char packet[PNetTimePacket::kPacketSize];
    // The argument is Unix seconds, so 0 has to appear as 0x83AA7E80 at offset 40. The buffer
    // starts uninitialised and is compared in full, so the builder has to write the zero bytes
    // too.
    PNetTimePacket::buildRequest(0, packet);
    const QByteArray bytes(reinterpret_cast<const char *>(packet), 48);
    QByteArray expected(48, '\0');
    // 0x1B packs version 3 and mode 3, the client mode, into the first byte; the replies above use
    // mode 4.
    expected[0] = 0x1B;
    expected[2] = 4;
    expected[3] = char(0xFA);
    expected[5] = 1;
    expected[9] = 1;
    expected.replace(40, 4, QByteArray::fromHex("83AA7E80"));
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    PNetTimePacket::buildRequest(1715634731, packet);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(packet) + 40, 8).toHex(),
              QByteArray("e9ed00ab00000000"));
}

TEST(PNetTimeTest, OneExchangeWithALocalServer)
{
    NtpResponder server;
    const qint64 serverTime = QDateTime::currentMSecsSinceEpoch() + 40000; // 40 s ahead
    server.answers = { replyWithTransmitStamp(stampFor(serverTime), 20), // too short: ignored
                       replyWithTransmitStamp(stampFor(serverTime)) };
    ScopedEnv setting("TEV_NETTIME_SERVER", server.setting());

    PNetTime clock;
    EXPECT_EQ(clock.difference(), 0);
    const qint64 local = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(qAbs(clock.getTimestampMs() - local), 1000);

    clock.sync();
    // Zero means no exchange has finished yet. With the server 40 s ahead, the result cannot be
    // zero once a reply is taken in.
    ASSERT_TRUE(QTest::qWaitFor([&]() { return clock.difference() != 0; }, 5000));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    ASSERT_EQ(request.size(), 48);
    EXPECT_EQ(quint8(request[0]), 0x1B);
    EXPECT_EQ(quint8(request[3]), 0xFA);

    // Local clock 40 s behind: a negative difference; the kept network time is followed.
    EXPECT_NEAR(double(clock.difference()), -40000.0, 1000.0);
    EXPECT_NEAR(double(clock.getTimestampMs()), double(serverTime), 1000.0);
    EXPECT_NEAR(double(clock.networkTime().toMSecsSinceEpoch()), double(serverTime), 1000.0);

    // Five ticks later the kept time is five seconds on.
    const qint64 kept = clock.networkTime().toMSecsSinceEpoch();
    // The slot runs at once in this thread and no event loop turns between the two readings, so
    // the sum can be compared exactly.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(&clock, "slotOneSec");
    EXPECT_EQ(clock.networkTime().toMSecsSinceEpoch(), kept + 5000);
}

// The difference is local minus server time, so a server offset of -40000 puts the local clock 40
// s ahead and over the 30 s limit. An offset of 40000 gives a negative difference and -1000 only
// one second, and neither is reported.
TEST(PNetTimeTest, OnlyALocalClockAheadIsReported)
{
    struct Case
    {
        qint64 serverOffsetMs; // server time minus local time
        bool reported;
    } cases[] = { { 40000, false }, { -40000, true }, { -1000, false } };
    for (const Case &c : cases) {
        NtpResponder server;
        server.answers = { replyWithTransmitStamp(
            stampFor(QDateTime::currentMSecsSinceEpoch() + c.serverOffsetMs)) };
        ScopedEnv setting("TEV_NETTIME_SERVER", server.setting());
        LogCapture log(QsLogging::Error);
        PNetTime clock;
        clock.sync();
        // This line is logged in all three cases, so it marks the end of the exchange even where
        // no report is expected.
        ASSERT_TRUE(QTest::qWaitFor(
            [&]() { return !log.matching("the time difference:").isEmpty(); }, 5000));
        EXPECT_EQ(log.matching("the time difference more than 30s").size(), c.reported ? 1 : 0)
            << c.serverOffsetMs;
    }
}

TEST(PNetTimeTest, TheHourlyTickStartsAnExchange)
{
    NtpResponder server;
    server.answers = { replyWithTransmitStamp(stampFor(QDateTime::currentMSecsSinceEpoch())) };
    ScopedEnv setting("TEV_NETTIME_SERVER", server.setting());

    PNetTime clock;
    for (int i = 0; i < 3599; ++i)
        QMetaObject::invokeMethod(&clock, "slotOneSec");
    // Gives a request sent too early time to arrive, while staying well below a second.
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), 0);
    QMetaObject::invokeMethod(&clock, "slotOneSec"); // the 3600th
    ASSERT_TRUE(QTest::qWaitFor([&]() { return server.requests().size() == 1; }, 5000));
    // Another 3599 ticks must send nothing, which shows that the count started again after the
    // 3600th.
    for (int i = 0; i < 3599; ++i)
        QMetaObject::invokeMethod(&clock, "slotOneSec");
    QTest::qWait(200);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(PNetTimeTest, WithoutAServerNothingIsSent)
{
    // An empty server setting turns the exchange off: sync() returns normally and the difference
    // stays 0.
    ScopedEnv setting("TEV_NETTIME_SERVER", "");
    PNetTime clock;
    clock.sync();
    QTest::qWait(100);
    EXPECT_EQ(clock.difference(), 0);
    EXPECT_FALSE(clock.setSystemTime(QDateTime::currentDateTime()));
}
