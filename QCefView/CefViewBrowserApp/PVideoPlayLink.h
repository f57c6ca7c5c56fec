#pragma once

#include <QString>
#include <QStringList>

// Camera recordings behind the program's "varlo://" links, played in the outside player.
//
// A native link ("varlo://native/" + remainder) names a camera on a network video recorder and
// a time span: the camera-information service gives the recorder's address, account and
// channel, and the player gets an RTSP playback URL. Any other "varlo://" link is a cloud
// recording whose HTTP URL is the link with "varlo" replaced by "http".
//
// The scheme at the start of a link is recognised in any letter case, as the navigation
// routing does: "VARLO://native/..." is read like "varlo://native/...", and "VARLO://..."
// becomes "http://...". Further occurrences are removed or replaced only when written in
// lower case.
class PVideoPlayLink
{
public:
    struct NativeLink
    {
        QString cameraId; // 24 characters at positions 37..60 of the remainder
        QString startTime; // Unix seconds, positions 62..71
        QString endTime; // positions 73..82 of an 83-character remainder, else start + 1200
    };

    // What the camera-information service says about a camera's recorder.
    struct NvrInfo
    {
        QString ip;
        QString user;
        QString password;
        int channel = 0;
    };

    static NativeLink parseNativeLink(const QString &url);
    // Unix seconds (read as a 32-bit number, 0 when it is not one) as the recorder's local time
    // text "yyyyMMddthhmmss", e.g. "20240131t081500".
    static QString recorderTime(const QString &unixSeconds);
    // RTSP playback URL; user name and password percent-encoded. withPassword false leaves the
    // password out (the form that may be logged).
    static QString rtspUrl(const NvrInfo &nvr, const QString &startText, const QString &endText,
                           bool withPassword = true);
    static QString cloudUrl(const QString &url);

    // The compact JSON request body {"yoma": cameraId}.
    static QByteArray cameraInfoRequest(const QString &cameraId);
    // Parses a camera-information reply. On failure `error` gets the reason, an error record
    // is written and false returned; outputs set before the failing step keep their values.
    static bool readCameraInfo(const QString &reply, QString &ip, QString &user, QString &password,
                               int &channel, QString &error);

    // The player program (installation setting, default "ffplay") and its arguments.
    static QString playerProgram();
    static QStringList playerArguments(const QString &url);
    // Program and arguments joined by spaces, for the log.
    static QString commandText(const QString &url);

    // Whole operations behind the handler's openNvrNativePlay / openNvrCloudPlay. Nothing is
    // reported back: failures end the operation after their log line.
    static void playNative(const QString &url);
    static void playCloud(const QString &url);

private:
    static bool startPlayer(const QString &url);
};
