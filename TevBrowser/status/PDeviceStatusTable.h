#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

struct PStatusMessage;

// The status codes of the workstation's peripherals: which code of a device is normal or
// abnormal, the detail text of an abnormal code, the toolbar icon of a code, and the repeat
// filter that drops status messages already seen. Plain data and functions, shared by every
// window that presents the peripherals; each passes its own translation context, in which the
// English texts of the tables are translated.
namespace PDeviceStatusTable {

enum class Device { Printer, Scale, Speech, Video, Scanner };

enum class CodeState {
    Reset,    // the device's "no news" code; the device is normal
    Normal,
    Abnormal,
    Unknown,  // not in the device's table: state, detail text and icon stay as they are
};

struct DeviceInfo
{
    Device device;
    int businessType;        // "businessType" of the device's status messages
    const char *logText;     // heading of the device's log line
    bool logsDescription;    // the log line adds ",errorDescription:" and the description
    int resetCode;
    const char *iconCode;    // <d> in icon_<d>_<colour>.png
    const char *resetColour; // icon colour of the reset code
};

// The five devices, in the order printer, scale, speech, video, scanner.
const QVector<DeviceInfo> &devices();
const DeviceInfo &deviceInfo(Device device);
// Null when the business type names no device.
const DeviceInfo *deviceForBusinessType(int businessType);
// The device a status message names, or null; for a device, logs the message's status line.
const DeviceInfo *deviceOfStatusMessage(const PStatusMessage &message);

// The codes of the device's table, in table order (the reset code first).
QVector<int> codes(Device device);
CodeState codeState(Device device, int status);

// The detail text of an abnormal code: heading, advice and, where the table says so, the error
// description, translated in `context`. Empty for any other code.
QString detailText(Device device, int status, const QString &errorDescription,
                   const char *context);
// The advice of codes that have none of their own.
QString faqHint(const char *context);

// The toolbar icon of the code ("icon_dyj_red.png"), and the button style that shows it;
// both empty when the code leaves the icon as it is.
QString iconName(Device device, int status);
QString iconStyleSheet(Device device, int status);

// Every text of the tables that goes through the translation context, without duplicates.
QStringList translatableTexts();

// Drops a status message that repeats the last one. One record serves all devices.
class RepeatFilter
{
public:
    // True when the message is to be dropped. Updates the last message.
    bool isRepeated(int businessType, int status, const QString &errorDescription);

    bool hasLast() const { return m_hasLast; }
    int lastBusinessType() const { return m_businessType; }
    int lastStatus() const { return m_status; }
    QString lastErrorDescription() const { return m_errorDescription; }

private:
    bool m_hasLast = false;
    int m_businessType = 0;
    int m_status = 0;
    QString m_errorDescription;
};

} // namespace PDeviceStatusTable
