/*
 * Turns video links into a detached player process. playNative cuts the camera id and times out of
 * the link, posts the id to the configured endpoint, reads the recorder's address and login from
 * the JSON reply and builds an RTSP URL from them. playCloud only rewrites the link to http. Both
 * finish in startPlayer; when an earlier step of playNative fails, it returns without starting a
 * player and without telling the caller.
 */
#include "PVideoPlayLink.h"

#include "PHttpUtil.h"
#include "PInstallSettings.h"
#include "PJsonUtil.h"

#include <plog/Log.h>

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>

namespace {

const QString kNativePrefix = QStringLiteral("varlo://native/");
const QString kCloudScheme = QStringLiteral("varlo");
// Length after the prefix when an end time is present: it begins at offset 73 and has 10
// characters.
const int kNativeLinkLength = 83;
const qint64 kDefaultSpanSeconds = 1200;
const int kCameraInfoTimeoutMs = 3000;

QString stripNativePrefix(QString url)
{
    if (url.startsWith(kNativePrefix, Qt::CaseInsensitive))
        url.remove(0, kNativePrefix.size());
    // Removes further occurrences too, in this exact spelling only; left in place they would shift
    // the fixed offsets used by parseNativeLink.
    url.remove(kNativePrefix, Qt::CaseSensitive);
    return url;
}

QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Reads by position: the camera id is at 37 to 60, the start time at 62 to 71 and the end time at
// 73 to 82, with one character skipped between them. A link that is too short gives short or empty
// fields rather than an error.
PVideoPlayLink::NativeLink PVideoPlayLink::parseNativeLink(const QString &url)
{
    const QString remainder = stripNativePrefix(url);
    NativeLink link;
    link.cameraId = remainder.mid(37, 24);
    link.startTime = remainder.mid(62, 10);
    // Any other length means no end time is read, and the span is 1200 seconds: start 1700000000
    // gives end 1700001200. A start that is not a number counts as 0 for this sum.
    if (remainder.size() == kNativeLinkLength) {
        link.endTime = remainder.mid(73, 10);
    } else {
        bool ok = false;
        qint64 start = link.startTime.toLongLong(&ok);
        if (!ok)
            start = 0;
        link.endTime = QString::number(start + kDefaultSpanSeconds);
    }
    return link;
}

QString PVideoPlayLink::recorderTime(const QString &unixSeconds)
{
    bool ok = false;
    qint32 seconds = unixSeconds.toInt(&ok);
    if (!ok)
        seconds = 0;
    // Uses the time zone of this machine. Second 0 in a UTC zone ends up as "19700101t000000".
    QString text = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime)
                       .toString(QStringLiteral("yyyyMMdd hhmmss"));
    // A bare "t" in the format would be taken as the time zone, so a space holds its place until
    // here.
    text.replace(QLatin1Char(' '), QLatin1Char('t'));
    return text;
}

QString PVideoPlayLink::rtspUrl(const NvrInfo &nvr, const QString &startText,
                                const QString &endText, bool withPassword)
{
    // Encoding keeps characters such as "@" or ":" in a name or password from being read as URL
    // separators: "a@b" becomes "a%40b".
    QString userInfo = percentEncoded(nvr.user);
    if (withPassword)
        userInfo += QLatin1Char(':') + percentEncoded(nvr.password);
    // The track number is the channel less 33, followed by "01": channel 34 gives "101". Widening
    // to 64 bits first keeps the subtraction from overflowing for a very low channel.
    return QStringLiteral("rtsp://") + userInfo + QLatin1Char('@') + nvr.ip
        + QStringLiteral(":554/Streaming/tracks/") + QString::number(qint64(nvr.channel) - 33)
        + QStringLiteral("01?starttime=") + startText + QStringLiteral("z&endtime=") + endText
        + QLatin1Char('z');
}

QString PVideoPlayLink::cloudUrl(const QString &url)
{
    QString result = url;
    if (result.startsWith(kCloudScheme + QStringLiteral("://"), Qt::CaseInsensitive))
        result.replace(0, kCloudScheme.size(), QStringLiteral("http"));
    result.replace(kCloudScheme, QStringLiteral("http"), Qt::CaseSensitive);
    return result;
}

QByteArray PVideoPlayLink::cameraInfoRequest(const QString &cameraId)
{
    QJsonObject body;
    body.insert(QStringLiteral("yoma"), cameraId);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Checks the fields one after another and stores each as it passes, so after a false result some
// outputs may already be changed; use them only on true.
bool PVideoPlayLink::readCameraInfo(const QString &reply, QString &ip, QString &user,
                                    QString &password, int &channel, QString &error)
{
    auto fail = [&error](const QString &reason) {
        error = reason;
        PLOG_RECORD(plog::error) << "fetchCameraInfo failed, error: " << error;
        return false;
    };

    bool ok = false;
    const QJsonObject obj = PJsonUtil::getJsonObj(reply, &ok);
    if (!ok)
        return fail(QStringLiteral("json incorrect"));
    if (!obj.contains(QStringLiteral("success")))
        return fail(QStringLiteral("no 'success'"));
    // Only a JSON true passes; the string "true" counts as a failure, reported with the reply's
    // own error text.
    if (!obj.value(QStringLiteral("success")).toBool(false))
        return fail(obj.value(QStringLiteral("error")).toString());
    if (!obj.contains(QStringLiteral("nvrIp")))
        return fail(QStringLiteral("no 'nvrIp'"));
    ip = obj.value(QStringLiteral("nvrIp")).toString();
    if (!obj.contains(QStringLiteral("nvrPassword")))
        return fail(QStringLiteral("no 'nvrPassword'"));
    password = obj.value(QStringLiteral("nvrPassword")).toString();
    if (!obj.contains(QStringLiteral("nvrUsrName")))
        return fail(QStringLiteral("no 'nvrUsrName'"));
    user = obj.value(QStringLiteral("nvrUsrName")).toString();
    if (!obj.contains(QStringLiteral("nvrChannel")))
        return fail(QStringLiteral("no 'nvrChannel'"));
    // Must be a JSON number: the string "34" reads as 0.
    channel = obj.value(QStringLiteral("nvrChannel")).toInt(0);
    return true;
}

QString PVideoPlayLink::playerProgram()
{
    const QString configured = PInstallSettings::value(PInstallKeys::VideoPlayerProgram);
    // A bare program name is looked up through the system's search path.
    return configured.isEmpty() ? QStringLiteral("ffplay") : configured;
}

QStringList PVideoPlayLink::playerArguments(const QString &url)
{
    // A window of 960 by 540 in ffplay's options; a configured player gets the same ones and has
    // to accept them.
    return { QStringLiteral("-x"), QStringLiteral("960"), QStringLiteral("-y"),
             QStringLiteral("540"), url };
}

QString PVideoPlayLink::commandText(const QString &url)
{
    // Joined without quoting, for display in the log; startPlayer passes the list itself.
    return (QStringList(playerProgram()) + playerArguments(url)).join(QLatin1Char(' '));
}

void PVideoPlayLink::playNative(const QString &url)
{
    const NativeLink link = parseNativeLink(url);

    const QString endpoint = PInstallSettings::value(PInstallKeys::CameraInfoEndpoint);
    if (endpoint.isEmpty()) {
        PLOG_RECORD(plog::error) << "fetchCameraInfo failed, error: no camera-information "
                                    "endpoint configured";
        return;
    }
    QString reply;
    if (!PHttpUtil::instance()->post(endpoint, cameraInfoRequest(link.cameraId), reply,
                                     QStringLiteral("application/json"), kCameraInfoTimeoutMs))
        return;

    NvrInfo nvr;
    QString error;
    if (!readCameraInfo(reply, nvr.ip, nvr.user, nvr.password, nvr.channel, error))
        return;

    const QString startText = recorderTime(link.startTime);
    const QString endText = recorderTime(link.endTime);
    qDebug().noquote() << "startTimeTmp: " + startText + ", endTimeTmp: " + endText;

    // The logged command leaves out the password, unlike the URL given to the player below.
    qDebug().noquote() << "nativePlayCmd: " + commandText(rtspUrl(nvr, startText, endText, false));
    startPlayer(rtspUrl(nvr, startText, endText));
}

void PVideoPlayLink::playCloud(const QString &url)
{
    const QString httpUrl = cloudUrl(url);
    qDebug().noquote() << "playCmd: " + commandText(httpUrl);
    startPlayer(httpUrl);
}

// Detached, so the player keeps running after this program ends. The result tells whether it
// started.
bool PVideoPlayLink::startPlayer(const QString &url)
{
    // By program name, each argument on its own: no shell sees the URL.
    return QProcess::startDetached(playerProgram(), playerArguments(url));
}
