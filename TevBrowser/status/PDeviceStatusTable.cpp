/*
 * Answers questions about a device's status code from one constant table per device. A status
 * message is matched to a device by its business type; the code is then looked up in that device's
 * table, from which codeState, detailText and iconName derive their results. A code with no row
 * yields Unknown, an empty text and an empty icon name. The one mutable state is the last message
 * held in a RepeatFilter, which the lookups do not consult.
 */
#include "PDeviceStatusTable.h"

#include "PStatusMessage.h"
#include "QsLog.h"

#include <QCoreApplication>

#include <algorithm>

namespace PDeviceStatusTable {

namespace {

enum class Advice {
    None, // the heading is followed by the error description alone (or by nothing)
    Faq,  // the FAQ hint
    Own,  // the row's own advice
};

// One status code of one device. heading and adviceText point to constant text, so a row owns
// nothing; both stay null in normal and reset rows, which is why detailText tests the state first.
// The helpers below fill the fields by position, so their order matters.
struct CodeRow
{
    int status;
    CodeState state;
    const char *heading = nullptr;
    Advice advice = Advice::None;
    const char *adviceText = nullptr;
    bool withDescription = false;
    // The heading carries no line feed of its own; one is added untranslated after it.
    bool untranslatedBreak = false;
};

// The English wording of these constants is the lookup key of the translation, so an edited letter
// or line feed loses the translated text until the translation files follow.
const char kFaqHint[] = "1.Query FAQ: Other tools-More help\n2.Chirra Robot: Input key words\n";

const char kScaleAdvice[] =
    "Please check whether the serial port of weighing equipment and type selection are correct in "
    "setting interface. See FAQ of \"Failed to open serial port\"";
const char kSpeechAdvice[] =
    "Windows TTS component service exception, please make sure that \"speaker\" service works "
    "well. Refer to \"Voice initialization or no voice\" of FAQ";
const char kScannerAdvice[] =
    "Failed to store scanned message uploaded to cloud. Uploading media information takes up a "
    "lot of bandwidth. Please make sure the network fluency";
const char kCameraAdviceIt[] =
    "Exception on connecting the camera, please plug in the camera or replace it with a new one";
const char kCameraAdvice[] =
    "Exception on connecting the camera, please plug in the camera or replace with a new one";
const char kFtpException[] = "FTP Status Exception\n";

CodeRow normal(int status, CodeState state = CodeState::Normal)
{
    CodeRow row{status, state};
    return row;
}

CodeRow abnormal(int status, const char *heading, Advice advice, const char *adviceText = nullptr,
                 bool withDescription = false)
{
    CodeRow row{status, CodeState::Abnormal, heading, advice, adviceText, withDescription};
    return row;
}

// A given adviceText selects Advice::Own, a missing one Advice::None; the description follows in
// both cases. So video code -61 shows heading, advice and description, printer code 1 heading and
// description.
CodeRow withDescription(int status, const char *heading, const char *adviceText = nullptr)
{
    return abnormal(status, heading, adviceText ? Advice::Own : Advice::None, adviceText, true);
}

// The function-local statics are built the first time the function runs and live until the program
// ends, so the references and row pointers handed out from here stay valid.
const QVector<CodeRow> &table(Device device)
{
    static const QVector<CodeRow> printer{
        normal(-999, CodeState::Reset),
        normal(0),
        withDescription(1, "Printing failed\n"),
    };
    static const QVector<CodeRow> scale{
        normal(-999, CodeState::Reset),
        normal(1),
        abnormal(-1, "Error on configuring weighing\n", Advice::Own, kScaleAdvice),
        abnormal(-2, "Failed to open serial port\n", Advice::Own, kScaleAdvice),
    };
    // Speech resets with -1: a speech message without a status changes nothing.
    static const QVector<CodeRow> speech{
        normal(-1, CodeState::Reset),
        normal(0),
        abnormal(1, "Failed to load the library\n", Advice::Own, kSpeechAdvice),
        abnormal(2, "Loading function failed\n", Advice::Own, kSpeechAdvice),
        abnormal(3, "Initialization failed\n", Advice::Own, kSpeechAdvice),
    };
    // Built in a lambda because the helpers cannot set untranslatedBreak; the row for -1 gets it
    // on a local copy before the constant table is made.
    static const QVector<CodeRow> video = [] {
        CodeRow switchOff = withDescription(-1, "Video switch not open");
        switchOff.untranslatedBreak = true;
        return QVector<CodeRow>{
            normal(-999, CodeState::Reset),
            normal(0),
            normal(1),
            withDescription(-61, "Exception on uploading message\n", "视频录制请求信息不完整:"),
            withDescription(-13, "视频录制请求信息不完整\n"),
            abnormal(-12, "Unable to turn on the camera\n", Advice::Own, kCameraAdviceIt),
            abnormal(-11, "Unable to turn on the camera\n", Advice::Own,
                     "Equipment is null, or resolution setting error, please insert the camera "
                     "or configure the resolution correctly"),
            abnormal(-9, "Encoding Not Finished\n", Advice::Own, kCameraAdvice),
            abnormal(-8, "Database Exception\n", Advice::Faq),
            abnormal(-7, "Illegal Call\n", Advice::Own, kCameraAdvice),
            abnormal(-6, "Exception on uploading message\n", Advice::Own,
                     "Exception on uploading vantor message, please check the warehouse network"),
            withDescription(-5, kFtpException),
            abnormal(-4, "Camera Exception\n", Advice::Own,
                     "Vantor recording needs to be set, please refresh WMS page"),
            abnormal(-3, "Failed to initialize database\n", Advice::Faq),
            abnormal(-2, "Failed to initialize encoder\n", Advice::Faq),
            switchOff,
            abnormal(6, kFtpException, Advice::Own,
                     "Could not resolve host. The given remote host was not resolved"),
            abnormal(7, kFtpException, Advice::Own, "FTP IP error, please input correctly"),
            abnormal(25, kFtpException, Advice::Own,
                     "FTP upload failed, please contact IT in warehouse to check the FTP service "
                     "with read and write permission settings"),
            abnormal(67, kFtpException, Advice::Own,
                     "FTP user name, password error, please input correctly"),
        };
    }();
    // Status 1 (the device centre cannot be reached) counts as abnormal: its text is shown.
    static const QVector<CodeRow> scanner{
        normal(-999, CodeState::Reset),
        normal(0),
        abnormal(1, "Exception on connecting device center\n", Advice::Own,
                 "Exception on connecting device center, please check the network"),
        abnormal(-998, "Failed to upload scanned image to cloud\n", Advice::Own, kScannerAdvice),
        abnormal(-992, "Failed to upload scanned image to cloud\n", Advice::Own, kScannerAdvice),
        abnormal(-996, "Failed to upload scanned image to cloud\n", Advice::Own,
                 "Firewall prevents media file transfer, please release your PC and network "
                 "firewall restrictions"),
    };
    switch (device) {
    case Device::Printer:
        return printer;
    case Device::Scale:
        return scale;
    case Device::Speech:
        return speech;
    case Device::Video:
        return video;
    case Device::Scanner:
        break;
    }
    return scanner;
}

const CodeRow *findRow(Device device, int status)
{
    const QVector<CodeRow> &rows = table(device);
    const auto it = std::find_if(rows.begin(), rows.end(),
                                 [status](const CodeRow &row) { return row.status == status; });
    return it == rows.end() ? nullptr : &*it;
}

QString translated(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

} // namespace

// resetCode repeats the status of the CodeState::Reset row in the device's table and has to change
// together with it; speech has -1 in both places, the others -999.
const QVector<DeviceInfo> &devices()
{
    static const QVector<DeviceInfo> all{
        {Device::Printer, 1, "print module status:", false, -999, "dyj", "blue"},
        {Device::Scale, 2, "scale module status:", false, -999, "cz", "blue"},
        {Device::Speech, 3, "speech module status:", false, -1, "ht", "blue"},
        {Device::Video, 5, "video module status:", true, -999, "sxj", "gray"},
        {Device::Scanner, 22, "scanner module status:", false, -999, "sm", "blue"},
    };
    return all;
}

// Dereferences the search result without an end test, which holds as long as each Device value has
// an entry in devices().
const DeviceInfo &deviceInfo(Device device)
{
    const QVector<DeviceInfo> &all = devices();
    return *std::find_if(all.begin(), all.end(),
                         [device](const DeviceInfo &info) { return info.device == device; });
}

const DeviceInfo *deviceForBusinessType(int businessType)
{
    const QVector<DeviceInfo> &all = devices();
    const auto it = std::find_if(all.begin(), all.end(), [businessType](const DeviceInfo &info) {
        return info.businessType == businessType;
    });
    return it == all.end() ? nullptr : &*it;
}

// A business type that matches no device returns before the log line. The description is logged
// only where logsDescription is set, which is the case for video alone.
const DeviceInfo *deviceOfStatusMessage(const PStatusMessage &message)
{
    const DeviceInfo *device = deviceForBusinessType(message.businessType);
    if (!device)
        return nullptr;
    if (device->logsDescription)
        QLOG_ERROR() << device->logText << message.status << ",errorDescription:"
                     << message.errorDescription;
    else
        QLOG_ERROR() << device->logText << message.status;
    return device;
}

QVector<int> codes(Device device)
{
    QVector<int> result;
    for (const CodeRow &row : table(device))
        result.append(row.status);
    return result;
}

// The same number can mean different things per device: -1 is Reset for speech, Abnormal for video
// and scale, and Unknown for the printer.
CodeState codeState(Device device, int status)
{
    const CodeRow *row = findRow(device, status);
    return row ? row->state : CodeState::Unknown;
}

QString faqHint(const char *context)
{
    return translated(context, kFaqHint);
}

// Joins heading, advice and description in that order without separators, so the line breaks come
// from the texts themselves. Video code -1 with description "x" gives "Video switch not open", a
// line feed and "x"; video code -8 gives its heading and the FAQ hint and leaves the description
// out.
QString detailText(Device device, int status, const QString &errorDescription,
                   const char *context)
{
    const CodeRow *row = findRow(device, status);
    if (!row || row->state != CodeState::Abnormal)
        return QString();
    QString text = translated(context, row->heading);
    if (row->untranslatedBreak)
        text += QLatin1Char('\n');
    switch (row->advice) {
    case Advice::Faq:
        text += faqHint(context);
        break;
    case Advice::Own:
        text += translated(context, row->adviceText);
        break;
    case Advice::None:
        break;
    }
    if (row->withDescription)
        text += errorDescription;
    return text;
}

// Video code -999 gives "icon_sxj_gray.png", since its reset colour is gray, and video code 0
// gives "icon_sxj_blue.png". For the other four devices reset and normal look the same.
QString iconName(Device device, int status)
{
    const char *colour = nullptr;
    switch (codeState(device, status)) {
    case CodeState::Reset:
        colour = deviceInfo(device).resetColour;
        break;
    case CodeState::Normal:
        colour = "blue";
        break;
    case CodeState::Abnormal:
        colour = "red";
        break;
    case CodeState::Unknown:
        return QString();
    }
    return QStringLiteral("icon_%1_%2.png")
        .arg(QLatin1String(deviceInfo(device).iconCode), QLatin1String(colour));
}

QString iconStyleSheet(Device device, int status)
{
    const QString name = iconName(device, status);
    if (name.isEmpty())
        return QString();
    return QStringLiteral(
               "QPushButton{border: none;border-image: url(:/newImage/resources/%1) round;}")
        .arg(name);
}

// Texts shared by several rows, such as the FTP heading used by five codes, are collected once per
// row and reduced at the end to their first occurrence. Rows with Advice::Faq add only their
// heading, as the hint already opens the list.
QStringList translatableTexts()
{
    QStringList texts{QString::fromUtf8(kFaqHint)};
    for (const DeviceInfo &info : devices()) {
        for (const CodeRow &row : table(info.device)) {
            if (row.heading)
                texts.append(QString::fromUtf8(row.heading));
            if (row.advice == Advice::Own)
                texts.append(QString::fromUtf8(row.adviceText));
        }
    }
    texts.removeDuplicates();
    return texts;
}

// Compares with the message just before, whichever device sent it: printer 0, scale 1, printer 0
// drops nothing, because the scale message replaced the record in between. The zero rule tests the
// number, not the table: two scale messages with status 1, its normal code, and different
// descriptions both pass.
bool RepeatFilter::isRepeated(int businessType, int status, const QString &errorDescription)
{
    if (m_hasLast && businessType == m_businessType && status == m_status
        && errorDescription == m_errorDescription)
        return true;
    // A second "no error" report of the same device is dropped whatever its description says.
    const bool repeatedZero
        = m_hasLast && status == 0 && businessType == m_businessType && m_status == 0;
    // The record is overwritten from here on, so repeatedZero has to be worked out above. It
    // changes even when the message is dropped: after printer 0 with "a" and then with "b", the
    // last description is "b".
    m_hasLast = true;
    m_businessType = businessType;
    m_status = status;
    m_errorDescription = errorDescription;
    return repeatedZero;
}

} // namespace PDeviceStatusTable
