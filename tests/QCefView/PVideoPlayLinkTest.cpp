#include "PVideoPlayLink.h"

#include "DebugCapture.h"
#include "EventWait.h"
#include "PlogCapture.h"
#include "QtPrinters.h"
#include "ScopedEnv.h"
#include "StubPlayer.h"
#include "TestHttpServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <climits>

#include <gtest/gtest.h>

using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;
using tevtest::waitUntil;

namespace {

// The test program runs with TZ=CST-8 (eight hours east of UTC, no daylight saving).
const char kTimeZone[] = "CST-8";

// 37 unread characters, the 24-character camera id, a separator, the start time, a separator
// and the end time: 83 characters in all.
const QString kLead = QString(37, QLatin1Char('x'));
const QString kCamera = QStringLiteral("CAMERA0123456789ABCDEFGH");
const QString kStart = QStringLiteral("1706688900"); // 2024-01-31 08:15:00 UTC
const QString kEnd = QStringLiteral("1706690700"); // 2024-01-31 08:45:00 UTC

QString nativeLink(const QString &prefix, const QString &end = kEnd)
{
    return prefix + kLead + kCamera + QLatin1Char('_') + kStart + QLatin1Char('_') + end;
}

QByteArray cameraReply(const QJsonObject &members)
{
    return QJsonDocument(members).toJson(QJsonDocument::Compact);
}

QJsonObject goodReply()
{
    return QJsonObject{ { "success", true },
                        { "nvrIp", "192.168.5.20" },
                        { "nvrUsrName", "admin user" },
                        { "nvrPassword", "p@ss:w/rd%" },
                        { "nvrChannel", 34 } };
}

} // namespace

TEST(VideoLink, TimeZoneOfTheTestProgram)
{
    ASSERT_EQ(qgetenv("TZ"), QByteArray(kTimeZone));
}

TEST(VideoLink, NativeLinkFieldsAtFixedPositions)
{
    const PVideoPlayLink::NativeLink full
        = PVideoPlayLink::parseNativeLink(nativeLink("varlo://native/"));
    EXPECT_EQ(full.cameraId, kCamera);
    EXPECT_EQ(full.startTime, kStart);
    EXPECT_EQ(full.endTime, kEnd);

    // 82 and 84 characters: the end time is the start plus twenty minutes.
    for (const QString &end : { kEnd.left(9), kEnd + "9" }) {
        const PVideoPlayLink::NativeLink link
            = PVideoPlayLink::parseNativeLink(nativeLink("varlo://native/", end));
        EXPECT_EQ(link.cameraId, kCamera);
        EXPECT_EQ(link.startTime, kStart);
        EXPECT_EQ(link.endTime, "1706690100") << end.size();
    }

    // A short link: whatever lies at the positions, and a start that is not a number counts 0.
    const PVideoPlayLink::NativeLink shortLink
        = PVideoPlayLink::parseNativeLink("varlo://native/abc");
    EXPECT_EQ(shortLink.cameraId, "");
    EXPECT_EQ(shortLink.startTime, "");
    EXPECT_EQ(shortLink.endTime, "1200");

    // A start beyond 32 bits still gives the full default end.
    const QString big = "varlo://native/" + kLead + kCamera + "_2147483648";
    EXPECT_EQ(PVideoPlayLink::parseNativeLink(big).endTime, "2147484848");
}

TEST(VideoLink, PrefixInCapitalsIsReadLikeLowerCase)
{
    for (const QString &prefix : { QString("VARLO://NATIVE/"), QString("Varlo://Native/") }) {
        const PVideoPlayLink::NativeLink link = PVideoPlayLink::parseNativeLink(nativeLink(prefix));
        EXPECT_EQ(link.cameraId, kCamera) << prefix.toStdString();
        EXPECT_EQ(link.startTime, kStart) << prefix.toStdString();
        EXPECT_EQ(link.endTime, kEnd) << prefix.toStdString();
    }
    // A further lower-case occurrence is removed too.
    const QString doubled = "varlo://native/varlo://native/" + nativeLink("");
    EXPECT_EQ(PVideoPlayLink::parseNativeLink(doubled).cameraId, kCamera);
}

TEST(VideoLink, RecorderTimeInLocalTime)
{
    EXPECT_EQ(PVideoPlayLink::recorderTime(kStart), "20240131t161500");
    EXPECT_EQ(PVideoPlayLink::recorderTime("0000000000"), "19700101t080000");
    // Beyond 32 bits, or not a number: 0.
    for (const char *text : { "2147483648", "abc", "" })
        EXPECT_EQ(PVideoPlayLink::recorderTime(text), "19700101t080000") << text;
    EXPECT_EQ(PVideoPlayLink::recorderTime("2147483647"), "20380119t111407");
}

TEST(VideoLink, RtspUrlWithEncodedAccountAndTrackFromChannel)
{
    PVideoPlayLink::NvrInfo nvr;
    nvr.ip = "192.168.5.20";
    nvr.user = "admin";
    nvr.password = "12345";
    struct Case
    {
        int channel;
        const char *track;
    } cases[] = { { 33, "001" },
                  { 34, "101" },
                  { 1, "-3201" },
                  { 40, "701" },
                  // The recorder's reply may hold any 32-bit channel; the track must not wrap.
                  { INT_MIN, "-214748368101" } };
    for (const Case &c : cases) {
        nvr.channel = c.channel;
        EXPECT_EQ(PVideoPlayLink::rtspUrl(nvr, "20240131t161500", "20240131t164500"),
                  QString("rtsp://admin:12345@192.168.5.20:554/Streaming/tracks/%1?starttime="
                          "20240131t161500z&endtime=20240131t164500z")
                      .arg(c.track));
    }

    nvr.channel = 33;
    nvr.user = "admin user";
    nvr.password = "p@ss:w/rd%";
    EXPECT_EQ(PVideoPlayLink::rtspUrl(nvr, "S", "E"),
              "rtsp://admin%20user:p%40ss%3Aw%2Frd%25@192.168.5.20:554/Streaming/tracks/001"
              "?starttime=Sz&endtime=Ez");
    EXPECT_EQ(PVideoPlayLink::rtspUrl(nvr, "S", "E", false),
              "rtsp://admin%20user@192.168.5.20:554/Streaming/tracks/001?starttime=Sz&endtime=Ez");
}

TEST(VideoLink, CloudLinkBecomesHttp)
{
    EXPECT_EQ(PVideoPlayLink::cloudUrl("varlo://cdn.varlo.com/varlo/rec.mp4"),
              "http://cdn.http.com/http/rec.mp4");
    EXPECT_EQ(PVideoPlayLink::cloudUrl("VARLO://cdn.example.com/Varlo/rec.mp4"),
              "http://cdn.example.com/Varlo/rec.mp4");
    EXPECT_EQ(PVideoPlayLink::cloudUrl("varlo://h/a b\"c"), "http://h/a b\"c");
}

TEST(VideoLink, CameraReplyParsing)
{
    struct Case
    {
        const char *name;
        QByteArray reply;
        bool ok;
        const char *error;
    } cases[] = {
        { "not json", "nvrIp=1", false, "json incorrect" },
        // The JSON helper takes a top-level array for an empty object.
        { "array", "[1,2]", false, "no 'success'" },
        { "trailing text", cameraReply(goodReply()) + "x", false, "json incorrect" },
        { "no success", R"({"nvrIp":"1"})", false, "no 'success'" },
        { "not found", R"({"success":false,"error":"camera unknown"})", false, "camera unknown" },
        { "not found, no reason", R"({"success":false})", false, "" },
        { "success not a bool", R"({"success":"true","error":7})", false, "" },
        { "no ip", R"({"success":true,"nvrUsrName":"u","nvrPassword":"p","nvrChannel":34})", false,
          "no 'nvrIp'" },
        { "no password", R"({"success":true,"nvrIp":"i","nvrUsrName":"u","nvrChannel":34})", false,
          "no 'nvrPassword'" },
        { "no user", R"({"success":true,"nvrIp":"i","nvrPassword":"p","nvrChannel":34})", false,
          "no 'nvrUsrName'" },
        { "no channel", R"({"success":true,"nvrIp":"i","nvrUsrName":"u","nvrPassword":"p"})", false,
          "no 'nvrChannel'" },
        { "complete", cameraReply(goodReply()), true, "" },
        { "wrong types",
          R"({"success":true,"nvrIp":5,"nvrUsrName":null,"nvrPassword":[],)"
          R"("nvrChannel":"34"})",
          true, "" },
    };
    for (const Case &c : cases) {
        PlogCapture records;
        QString ip = "-", user = "-", password = "-", error = "-";
        int channel = -1;
        const bool ok = PVideoPlayLink::readCameraInfo(QString::fromUtf8(c.reply), ip, user,
                                                       password, channel, error);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (ok) {
            EXPECT_EQ(error, "-") << c.name;
            EXPECT_TRUE(records.lines().isEmpty()) << c.name;
        } else {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.name;
            EXPECT_EQ(
                records.matching("fetchCameraInfo failed, error: " + error, plog::error).size(), 1)
                << c.name;
            ASSERT_EQ(records.lines().size(), 1) << c.name;
            EXPECT_TRUE(records.lines().first().endsWith("fetchCameraInfo failed, error: " + error))
                << c.name;
        }
    }

    QString ip, user, password, error;
    int channel = 0;
    ASSERT_TRUE(PVideoPlayLink::readCameraInfo(QString::fromUtf8(cameraReply(goodReply())), ip,
                                               user, password, channel, error));
    EXPECT_EQ(ip, "192.168.5.20");
    EXPECT_EQ(user, "admin user");
    EXPECT_EQ(password, "p@ss:w/rd%");
    EXPECT_EQ(channel, 34);

    // Wrong types count as present and give "" or 0.
    ASSERT_TRUE(PVideoPlayLink::readCameraInfo(
        R"({"success":true,"nvrIp":5,"nvrUsrName":null,"nvrPassword":[],"nvrChannel":"34"})", ip,
        user, password, channel, error));
    EXPECT_EQ(ip, "");
    EXPECT_EQ(user, "");
    EXPECT_EQ(password, "");
    EXPECT_EQ(channel, 0);

    // Values found before the failing step keep their new values.
    ip = user = password = "-";
    channel = -1;
    EXPECT_FALSE(PVideoPlayLink::readCameraInfo(
        R"({"success":true,"nvrIp":"i","nvrPassword":"p","nvrChannel":34})", ip, user, password,
        channel, error));
    EXPECT_EQ(ip, "i");
    EXPECT_EQ(password, "p");
    EXPECT_EQ(user, "-");
    EXPECT_EQ(channel, -1);
}

class VideoPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_endpoint = std::make_unique<ScopedEnv>("TEV_VIDEO_CAMERAINFOENDPOINT",
                                                 m_server.url("/camera/fetchCameraInfo").toUtf8());
    }

    TestHttpServer m_server;
    StubPlayer m_player;
    std::unique_ptr<ScopedEnv> m_endpoint;
};

TEST_F(VideoPlayTest, NativeLinkAsksForTheCameraAndStartsThePlayer)
{
    m_server.setReply("/camera/fetchCameraInfo",
                      TestHttpReply::text(200, cameraReply(goodReply()), "application/json"));
    DebugCapture debug;
    PVideoPlayLink::playNative(nativeLink("varlo://native/"));

    ASSERT_EQ(m_server.requestCount(), 1);
    const tevtest::TestHttpRequest request = m_server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.body, "{\"yoma\":\"" + kCamera.toUtf8() + "\"}");

    ASSERT_TRUE(waitUntil([this]() { return m_player.runs().size() == 1; }, 5000));
    const QString url = "rtsp://admin%20user:p%40ss%3Aw%2Frd%25@192.168.5.20:554/Streaming/"
                        "tracks/101?starttime=20240131t161500z&endtime=20240131t164500z";
    EXPECT_EQ(m_player.runs().first(), (QStringList{ "-x", "960", "-y", "540", url }));

    const QStringList lines = debug.lines();
    EXPECT_TRUE(lines.contains("startTimeTmp: 20240131t161500, endTimeTmp: 20240131t164500"))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("nativePlayCmd: ffplay -x 960 -y 540 rtsp://admin%20user@"
                               "192.168.5.20:554/Streaming/tracks/101?starttime=20240131t161500z"
                               "&endtime=20240131t164500z"))
        << lines.join('\n').toStdString();
    for (const QString &line : lines) {
        EXPECT_FALSE(line.contains("p@ss") || line.contains("p%40ss")) << line.toStdString();
    }
}

TEST_F(VideoPlayTest, FailedLookupsStartNoPlayer)
{
    PlogCapture records;
    struct Case
    {
        const char *name;
        TestHttpReply reply;
    } cases[] = {
        { "server error", TestHttpReply::text(500, "oops") },
        { "camera unknown",
          TestHttpReply::text(200, R"({"success":false,"error":"no such camera"})") },
        { "no channel",
          TestHttpReply::text(
              200, R"({"success":true,"nvrIp":"i","nvrUsrName":"u","nvrPassword":"p"})") },
    };
    for (const Case &c : cases) {
        m_server.setReply("/camera/fetchCameraInfo", c.reply);
        PVideoPlayLink::playNative(nativeLink("varlo://native/"));
    }
    EXPECT_EQ(m_server.requestCount(), 3);
    EXPECT_EQ(records.matching("fetchCameraInfo failed, error: no such camera").size(), 1);
    EXPECT_EQ(records.matching("fetchCameraInfo failed, error: no 'nvrChannel'").size(), 1);

    // A good reply afterwards: exactly one run, so none of the failures started a player.
    m_server.setReply("/camera/fetchCameraInfo",
                      TestHttpReply::text(200, cameraReply(goodReply())));
    PVideoPlayLink::playNative(nativeLink("varlo://native/"));
    ASSERT_TRUE(waitUntil([this]() { return !m_player.runs().isEmpty(); }));
    QThread::msleep(100);
    EXPECT_EQ(m_player.runs().size(), 1);
}

TEST_F(VideoPlayTest, NoEndpointConfiguredAsksNobody)
{
    ScopedEnv noEndpoint("TEV_VIDEO_CAMERAINFOENDPOINT", "");
    PlogCapture records;
    PVideoPlayLink::playNative(nativeLink("varlo://native/"));
    EXPECT_EQ(m_server.requestCount(), 0);
    EXPECT_EQ(records.matching("fetchCameraInfo failed", plog::error).size(), 1);
}

TEST_F(VideoPlayTest, CloudLinkReachesThePlayerAsOneArgument)
{
    DebugCapture debug;
    const QString link = "varlo://cdn.example.com/rec \"one\" two.mp4?sig=a&b=varlo";
    PVideoPlayLink::playCloud(link);
    ASSERT_TRUE(waitUntil([this]() { return m_player.runs().size() == 1; }, 5000));
    const QString url = "http://cdn.example.com/rec \"one\" two.mp4?sig=a&b=http";
    EXPECT_EQ(m_player.runs().first(), (QStringList{ "-x", "960", "-y", "540", url }));
    EXPECT_TRUE(debug.lines().contains("playCmd: ffplay -x 960 -y 540 " + url));
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(VideoPlayTest, PlayerProgramFromTheSettings)
{
    EXPECT_EQ(PVideoPlayLink::playerProgram(), "ffplay");
    ScopedEnv player("TEV_TOOLS_VIDEOPLAYER", "/opt/player/bin/play");
    EXPECT_EQ(PVideoPlayLink::playerProgram(), "/opt/player/bin/play");
    EXPECT_EQ(PVideoPlayLink::commandText("u"), "/opt/player/bin/play -x 960 -y 540 u");
}
