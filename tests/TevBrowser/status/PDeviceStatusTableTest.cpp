/*
 * Pins down the device status tables: which codes each device knows, and the state, icon and
 * advice text each code leads to. kCases holds the expected English rows and serves three tests:
 * the parameterised one checks row by row, another compares the set of covered codes with the
 * tables, and a third repeats the texts under Russian and no translation. Chinese texts are
 * checked apart, against the strings themselves. RepeatFilter, which remembers the last message,
 * and the lookup by business type have tests of their own.
 */
#include "BreathlightTranslator.h"
#include "PDeviceStatusTable.h"

#include <QSet>

#include <gtest/gtest.h>

using PDeviceStatusTable::CodeState;
using PDeviceStatusTable::Device;

namespace {

// Translation context handed to detailText. The same source text looked up under a context without
// translations comes back in English.
const char kContext[] = "BreathlightBox";

// Ends with a line end, which the English detail text keeps; the Chinese translation expected
// further down has none. These strings must stay above kCases, which is initialised from them in
// order of definition.
const QString kFaq = QStringLiteral(
    "1.Query FAQ: Other tools-More help\n2.Chirra Robot: Input key words\n");
const QString kScaleAdvice = QStringLiteral(
    "Please check whether the serial port of weighing equipment and type selection are correct in "
    "setting interface. See FAQ of \"Failed to open serial port\"");
const QString kSpeechAdvice = QStringLiteral(
    "Windows TTS component service exception, please make sure that \"speaker\" service works "
    "well. Refer to \"Voice initialization or no voice\" of FAQ");
const QString kScannerAdvice = QStringLiteral(
    "Failed to store scanned message uploaded to cloud. Uploading media information takes up a "
    "lot of bandwidth. Please make sure the network fluency");
// Differs from kCamera by the single word "it". Code -12 uses this one and codes -9 and -7 the
// other, so merging the two would break the exact comparisons.
const QString kCameraIt = QStringLiteral(
    "Exception on connecting the camera, please plug in the camera or replace it with a new one");
const QString kCamera = QStringLiteral(
    "Exception on connecting the camera, please plug in the camera or replace with a new one");

// One row per code of every device table, plus codes outside the tables. `detail` holds "%D"
// where the error description goes.
struct CodeCase
{
    Device device;
    int status;
    // Reset, Normal and Abnormal mark codes that are in the device's table; Unknown marks codes
    // outside it, which have neither icon nor text.
    CodeState state;
    QString icon;
    QString detail;
};

// Lets gtest print a failing row as device and status instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const CodeCase &c)
{
    return os << "device " << int(c.device) << " status " << c.status;
}

// The meaning of a number depends on the device. Status 0 is normal for the printer but unknown
// for the scale, whose normal code is 1; speech resets with -1 and does not know -999, which
// resets the other four. Video is the one device whose reset icon differs from its normal one. A
// new table code needs a row here, or EveryTableCodeHasACase fails; the Unknown rows probe values
// next to or between valid codes.
const CodeCase kCases[] = {
    {Device::Printer, -999, CodeState::Reset, "icon_dyj_blue.png", ""},
    {Device::Printer, 0, CodeState::Normal, "icon_dyj_blue.png", ""},
    {Device::Printer, 1, CodeState::Abnormal, "icon_dyj_red.png", "Printing failed\n%D"},
    {Device::Printer, 2, CodeState::Unknown, "", ""},
    {Device::Printer, -1, CodeState::Unknown, "", ""},

    {Device::Scale, -999, CodeState::Reset, "icon_cz_blue.png", ""},
    {Device::Scale, 1, CodeState::Normal, "icon_cz_blue.png", ""},
    {Device::Scale, -1, CodeState::Abnormal, "icon_cz_red.png",
     "Error on configuring weighing\n" + kScaleAdvice},
    {Device::Scale, -2, CodeState::Abnormal, "icon_cz_red.png",
     "Failed to open serial port\n" + kScaleAdvice},
    {Device::Scale, 0, CodeState::Unknown, "", ""},

    {Device::Speech, -1, CodeState::Reset, "icon_ht_blue.png", ""},
    {Device::Speech, 0, CodeState::Normal, "icon_ht_blue.png", ""},
    {Device::Speech, 1, CodeState::Abnormal, "icon_ht_red.png",
     "Failed to load the library\n" + kSpeechAdvice},
    {Device::Speech, 2, CodeState::Abnormal, "icon_ht_red.png",
     "Loading function failed\n" + kSpeechAdvice},
    {Device::Speech, 3, CodeState::Abnormal, "icon_ht_red.png",
     "Initialization failed\n" + kSpeechAdvice},
    {Device::Speech, -999, CodeState::Unknown, "", ""},
    {Device::Speech, 4, CodeState::Unknown, "", ""},

    {Device::Video, -999, CodeState::Reset, "icon_sxj_gray.png", ""},
    {Device::Video, 0, CodeState::Normal, "icon_sxj_blue.png", ""},
    {Device::Video, 1, CodeState::Normal, "icon_sxj_blue.png", ""},
    {Device::Video, -61, CodeState::Abnormal, "icon_sxj_red.png",
     QStringLiteral("Exception on uploading message\n视频录制请求信息不完整:%D")},
    {Device::Video, -13, CodeState::Abnormal, "icon_sxj_red.png",
     QStringLiteral("视频录制请求信息不完整\n%D")},
    {Device::Video, -12, CodeState::Abnormal, "icon_sxj_red.png",
     "Unable to turn on the camera\n" + kCameraIt},
    {Device::Video, -11, CodeState::Abnormal, "icon_sxj_red.png",
     "Unable to turn on the camera\nEquipment is null, or resolution setting error, please insert "
     "the camera or configure the resolution correctly"},
    {Device::Video, -9, CodeState::Abnormal, "icon_sxj_red.png", "Encoding Not Finished\n" + kCamera},
    {Device::Video, -8, CodeState::Abnormal, "icon_sxj_red.png", "Database Exception\n" + kFaq},
    {Device::Video, -7, CodeState::Abnormal, "icon_sxj_red.png", "Illegal Call\n" + kCamera},
    {Device::Video, -6, CodeState::Abnormal, "icon_sxj_red.png",
     "Exception on uploading message\nException on uploading vantor message, please check the "
     "warehouse network"},
    {Device::Video, -5, CodeState::Abnormal, "icon_sxj_red.png", "FTP Status Exception\n%D"},
    {Device::Video, -4, CodeState::Abnormal, "icon_sxj_red.png",
     "Camera Exception\nVantor recording needs to be set, please refresh WMS page"},
    {Device::Video, -3, CodeState::Abnormal, "icon_sxj_red.png",
     "Failed to initialize database\n" + kFaq},
    {Device::Video, -2, CodeState::Abnormal, "icon_sxj_red.png",
     "Failed to initialize encoder\n" + kFaq},
    {Device::Video, -1, CodeState::Abnormal, "icon_sxj_red.png", "Video switch not open\n%D"},
    {Device::Video, 6, CodeState::Abnormal, "icon_sxj_red.png",
     "FTP Status Exception\nCould not resolve host. The given remote host was not resolved"},
    {Device::Video, 7, CodeState::Abnormal, "icon_sxj_red.png",
     "FTP Status Exception\nFTP IP error, please input correctly"},
    {Device::Video, 25, CodeState::Abnormal, "icon_sxj_red.png",
     "FTP Status Exception\nFTP upload failed, please contact IT in warehouse to check the FTP "
     "service with read and write permission settings"},
    {Device::Video, 67, CodeState::Abnormal, "icon_sxj_red.png",
     "FTP Status Exception\nFTP user name, password error, please input correctly"},
    {Device::Video, 30, CodeState::Unknown, "", ""},
    {Device::Video, -10, CodeState::Unknown, "", ""},
    {Device::Video, -62, CodeState::Unknown, "", ""},
    {Device::Video, 68, CodeState::Unknown, "", ""},

    {Device::Scanner, -999, CodeState::Reset, "icon_sm_blue.png", ""},
    {Device::Scanner, 0, CodeState::Normal, "icon_sm_blue.png", ""},
    {Device::Scanner, 1, CodeState::Abnormal, "icon_sm_red.png",
     "Exception on connecting device center\nException on connecting device center, please check "
     "the network"},
    {Device::Scanner, -998, CodeState::Abnormal, "icon_sm_red.png",
     "Failed to upload scanned image to cloud\n" + kScannerAdvice},
    {Device::Scanner, -992, CodeState::Abnormal, "icon_sm_red.png",
     "Failed to upload scanned image to cloud\n" + kScannerAdvice},
    {Device::Scanner, -996, CodeState::Abnormal, "icon_sm_red.png",
     "Failed to upload scanned image to cloud\nFirewall prevents media file transfer, please "
     "release your PC and network firewall restrictions"},
    {Device::Scanner, -997, CodeState::Unknown, "", ""},
    {Device::Scanner, 2, CodeState::Unknown, "", ""},
};

// Carries no state of its own; GetParam() supplies one row of kCases for each run.
class DeviceCodeTest : public ::testing::TestWithParam<CodeCase>
{
};

// No translation is installed here, so the English source texts are what detailText returns.
TEST_P(DeviceCodeTest, StateIconAndDetailText)
{
    const CodeCase &c = GetParam();
    EXPECT_EQ(PDeviceStatusTable::codeState(c.device, c.status), c.state);
    EXPECT_EQ(PDeviceStatusTable::iconName(c.device, c.status), c.icon);
    // An unknown code must give no style sheet at all, rather than one with an empty image path.
    if (c.icon.isEmpty()) {
        EXPECT_TRUE(PDeviceStatusTable::iconStyleSheet(c.device, c.status).isEmpty());
    } else {
        EXPECT_EQ(PDeviceStatusTable::iconStyleSheet(c.device, c.status),
                  "QPushButton{border: none;border-image: url(:/newImage/resources/" + c.icon
                      + ") round;}");
    }

    // Runs with and without a description. Printer code 1 gives "Printing failed\nD 说明" and then
    // "Printing failed\n", so the line end stays even when nothing follows it. Rows without "%D"
    // show that the description is ignored there.
    for (const QString &description : {QStringLiteral("D 说明"), QString()}) {
        QString expected = c.detail;
        expected.replace(QLatin1String("%D"), description);
        EXPECT_EQ(PDeviceStatusTable::detailText(c.device, c.status, description, kContext),
                  expected)
            << "description " << description.toStdString();
    }
}

// ValuesIn copies the rows into the suite, one test instance per row.
INSTANTIATE_TEST_SUITE_P(AllDevices, DeviceCodeTest, ::testing::ValuesIn(kCases));

TEST(PDeviceStatusTableTest, EveryTableCodeHasACase)
{
    for (const auto &device : PDeviceStatusTable::devices()) {
        const QVector<int> codes = PDeviceStatusTable::codes(device.device);
        // The reset code has to stand first in a device's list, whatever its value: -1 for speech,
        // -999 for the others.
        EXPECT_EQ(codes.first(), device.resetCode);
        QSet<int> covered;
        for (const CodeCase &c : kCases) {
            // Unknown rows are left out because their codes are by definition not in the table.
            if (c.device == device.device && c.state != CodeState::Unknown)
                covered.insert(c.status);
        }
        // Comparing whole sets fails both for a table code without a row and for a row whose code
        // has gone from the table.
        EXPECT_EQ(QSet<int>(codes.begin(), codes.end()), covered) << device.logText;
    }
}

TEST(PDeviceStatusTableTest, BusinessTypesNameTheFiveDevices)
{
    struct Expected
    {
        int businessType;
        Device device;
        const char *logText;
        bool logsDescription;
    };
    // The numbers are not consecutive: 4 and 6 to 21 name no device. Video is the one entry that
    // also logs the description.
    const Expected expected[] = {
        {1, Device::Printer, "print module status:", false},
        {2, Device::Scale, "scale module status:", false},
        {3, Device::Speech, "speech module status:", false},
        {5, Device::Video, "video module status:", true},
        {22, Device::Scanner, "scanner module status:", false},
    };
    for (const Expected &e : expected) {
        const PDeviceStatusTable::DeviceInfo *info
            = PDeviceStatusTable::deviceForBusinessType(e.businessType);
        // An assertion, because the lines below dereference info.
        ASSERT_NE(info, nullptr) << e.businessType;
        EXPECT_EQ(info->device, e.device);
        EXPECT_STREQ(info->logText, e.logText);
        EXPECT_EQ(info->logsDescription, e.logsDescription);
        // Compares addresses: both lookups must lead to the same table entry, not to equal copies.
        EXPECT_EQ(&PDeviceStatusTable::deviceInfo(e.device), info);
    }
    // Mostly direct neighbours of valid types, which would catch a range check in place of an
    // exact match.
    for (int other : {0, 4, 6, 21, 23, -1, -999})
        EXPECT_EQ(PDeviceStatusTable::deviceForBusinessType(other), nullptr) << other;
}

// isRepeated both answers and records: each call makes its message the last one. A message repeats
// the last if business type and status are equal and, unless the status is 0, the description is
// too.
TEST(PDeviceStatusTableTest, RepeatFilter)
{
    PDeviceStatusTable::RepeatFilter filter;
    // A new filter has to know that nothing came before. Type 0, status 0 and an empty text would
    // otherwise look like a repeat of blank initial values.
    EXPECT_FALSE(filter.hasLast());
    // The first message is never a repeat, not even the empty one.
    EXPECT_FALSE(filter.isRepeated(0, 0, QString()));
    EXPECT_TRUE(filter.isRepeated(0, 0, QString()));

    struct Step
    {
        int type;
        int status;
        QString description;
        bool repeated;
    };
    // The steps share one filter, so their order matters. For example {5, 0, "y"} after {5, 0,
    // "x"} is a repeat because status 0 ignores the description, whereas {1, 1, "a"} after {1, 1,
    // "A"} is new because status 1 does not.
    const Step steps[] = {
        {1, 1, "A", false},
        {1, 1, "A", true},
        {1, 1, "a", false},  // descriptions compare case-sensitively
        {22, 0, "", false},
        {1, 1, "a", false},  // a message in between makes it new again
        {5, 0, "x", false},
        {5, 0, "y", true},   // second "no error" of the same device, other description
        {5, 0, "y", true},   // ... which became the last message
        {5, 0, "x", true},
        {2, 0, "x", false},  // status 0 of another device
        {4, 7, "", false},   // business types naming no device count as well
        {2, 0, "x", false},
        {2, -999, "", false},
        {2, -999, "", true},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(filter.isRepeated(s.type, s.status, s.description), s.repeated)
            << s.type << " " << s.status << " " << s.description.toStdString();
        // The last values follow every call, including those reported as repeats.
        EXPECT_EQ(filter.lastBusinessType(), s.type);
        EXPECT_EQ(filter.lastStatus(), s.status);
    }
    EXPECT_EQ(filter.lastErrorDescription(), QStringLiteral(""));
}

TEST(PDeviceStatusTableTest, EnglishTextsHaveTheirChineseTranslations)
{
    breathlighttest::ScopedTranslation zh(QStringLiteral("zh_CN"));
    ASSERT_TRUE(zh.loaded());
    // The one ASCII text whose Chinese version equals the source. Without this exception it would
    // be reported as untranslated.
    const QString sameInChinese
        = QStringLiteral("Could not resolve host. The given remote host was not resolved");
    for (const QString &text : PDeviceStatusTable::translatableTexts()) {
        const QByteArray source = text.toUtf8();
        // translate() returns the source text when it finds no entry, so an unchanged result is
        // how a missing translation shows.
        const QString translated = QCoreApplication::translate(kContext, source.constData());
        bool english = true;
        // Any character from 0x80 up marks a text as already Chinese in the source; such texts
        // must come back unchanged.
        for (const QChar ch : text)
            english = english && ch.unicode() < 0x80;
        if (!english || text == sameInChinese) {
            EXPECT_EQ(translated, text);
        } else {
            EXPECT_NE(translated, text) << "no translation for " << source.constData();
        }
    }

    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Video, -1, "D", kContext),
              QStringLiteral("视频开关未启用\nD"));
    // The heading and the hint are translated separately and joined with a line end. Unlike the
    // English hint, this one does not end with a line end.
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Video, -8, "D", kContext),
              QStringLiteral("数据库异常\n1、查询FAQ:其他工具-更多帮助\n2、Chirra机器人:输入关键词"));
    // Both camera advices share one translation.
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Video, -12, "", kContext),
              QStringLiteral("无法打开摄像头\n摄像头连接异常，请插拔摄像头或者更换新摄像头"));
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Video, -9, "", kContext),
              QStringLiteral("编码未完成\n摄像头连接异常，请插拔摄像头或者更换新摄像头"));
    // The second line is Chinese in the source as well; the description is put right behind its
    // colon.
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Video, -61, "D", kContext),
              QStringLiteral("信息上传异常\n视频录制请求信息不完整:D"));
    // The description "D" does not appear, because the advice for the scale has no place for it.
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Scale, -2, "D", kContext),
              QStringLiteral("串口打开失败\n请在设置界面检查称重设备串口和类型选择是否正确,图文参见FAQ“串口打开失败”小节"));
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Speech, 3, "", kContext),
              QStringLiteral("初始化失败\nWindows TTS组件服务异常，请确保“讲述人”服务正常工作,图文请参考FAQ“语音初始化或不出声音”小节"));
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Scanner, 1, "", kContext),
              QStringLiteral("设备中心连接异常\n设备中心连接异常，请检查网络"));
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Printer, 1, "D", kContext),
              QStringLiteral("打印失败\nD"));
    // Another context has its own translations; without them the English shows.
    EXPECT_EQ(PDeviceStatusTable::detailText(Device::Printer, 1, "D", "NoSuchContext"),
              QStringLiteral("Printing failed\nD"));
    // The hint is also available by itself and falls back to the English in the same way as the
    // detail texts.
    EXPECT_EQ(PDeviceStatusTable::faqHint("NoSuchContext"), kFaq);
}

// The Russian file has to load, yet the status texts still come out in the source language,
// exactly as without a translator.
TEST(PDeviceStatusTableTest, RussianAndNoTranslationShowTheEnglish)
{
    for (const QString &locale : {QStringLiteral("ru_RU"), QString()}) {
        breathlighttest::ScopedTranslation translation(locale);
        ASSERT_TRUE(translation.loaded()) << locale.toStdString();
        for (const CodeCase &c : kCases) {
            QString expected = c.detail;
            expected.replace(QLatin1String("%D"), QStringLiteral("D"));
            // Also covers the rows with Chinese source texts and the unknown codes, whose detail
            // stays empty.
            EXPECT_EQ(PDeviceStatusTable::detailText(c.device, c.status, "D", kContext), expected)
                << locale.toStdString() << " " << c;
        }
    }
}

} // namespace
