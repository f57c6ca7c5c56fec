// The toolbar status-light controller, driven through its owner interface: icons, tip windows
// and their placement, the print-result list tab, the hide timer, double clicks, the diagnosis
// window, a missing owner, and two controllers that each keep to their own windows.
#include "PBreathLightWrapper.h"

#include "PAGVBreathLight.h"
#include "PBreathLightOwner.h"
#include "PDoubleClickedButton.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PPrintTaskListWindow.h"
#include "PScannerBreathLight.h"
#include "PSpeechBreathLight.h"
#include "PVideoBreathLight.h"
#include "PWeighingBreathLight.h"

#include "../../Common/LogCapture.h"
#include "../status/BreathlightTranslator.h"
#include "EventWait.h"
#include "ScopedEnv.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using PDeviceStatusTable::Device;
using tevtest::spinFor;
using tevtest::waitUntil;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the namespace of
// QString. These macros open that namespace when Qt is built with one and expand to nothing
// otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The tests compare whole style sheets, so this text must match the controller's character for
// character, spaces included.
QString styleOf(const char *image)
{
    return QStringLiteral("QPushButton{border: none;border-image: url(:/newImage/resources/%1) round;}")
        .arg(QLatin1String(image));
}

// Equal arguments give equal text. The tests rely on this, because the controller drops a message
// that repeats the last one and takes any difference, even in the description alone, as news.
QString message(int businessType, int status, const QString &description = QString())
{
    QJsonObject object{ { QStringLiteral("businessType"), businessType },
                        { QStringLiteral("status"), status },
                        { QStringLiteral("errorDescription"), description } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A null tip, or one without a text field, reads as an empty string, so a check for empty advice
// should go with a check that the tip exists.
QString adviceOf(QWidget *tip)
{
    const auto *edit = tip ? tip->findChild<QTextEdit *>() : nullptr;
    return edit ? edit->toPlainText() : QString();
}

// The arguments of one addBrowser() call, kept so that a test can check both the number of tabs
// asked for and their content.
struct OpenedTab
{
    QString url;
    PBrowserTabItemX::TabType type;
    QString title;
    bool active;
};

// A window with the older window's toolbar at the form's places; counts what the controller
// asks of it. Hiding its pop-ups hides the controller's windows, as the real window does.
class FakeOwner : public QWidget, public PBreathLightOwner
{
public:
    FakeOwner()
    {
        // The positions are fixed and distinct, so that leaving any one parent out of the
        // placement sum, or adding the header's, gives a visibly different result.
        setGeometry(100, 200, 800, 120);
        header = new QWidget(this); // not added by the placement
        header->setGeometry(7, 11, 780, 48);
        opContainer = new QWidget(header);
        opContainer->setGeometry(127, 0, 400, 48);
        toolList = new QWidget(opContainer);
        toolList->setGeometry(140, 9, 251, 31);
        // Returns the base type, which is why the two double-click buttons are cast back below.
        // The cast is valid because the very object passed in was created as that type.
        auto place = [this](QPushButton *button, int x) {
            button->setGeometry(x, 5, 20, 20);
            return button;
        };
        netDiag = place(new QPushButton(toolList), 20);
        weighing = place(new QPushButton(toolList), 50);
        scanner = place(new QPushButton(toolList), 80);
        printer = static_cast<PDoubleClickedButton *>(place(new PDoubleClickedButton(toolList), 110));
        speech = place(new QPushButton(toolList), 140);
        video = static_cast<PDoubleClickedButton *>(place(new PDoubleClickedButton(toolList), 170));
        setting = place(new QPushButton(toolList), 220);
        // Created after the buttons, as the controller gets at them through this object. It makes
        // its windows only in init(), which each test calls itself, after any preparation it
        // needs.
        controller = new PBreathLightWrapper(this);
    }

    Toolbar breathLightToolbar() const override
    {
        Toolbar toolbar;
        // A default toolbar tells the controller that the form is gone, and it then behaves as if
        // it had no owner.
        if (!formPresent)
            return toolbar;
        toolbar.opContainer = opContainer;
        toolbar.toolList = toolList;
        toolbar.weighing = weighing;
        toolbar.scanner = scanner;
        toolbar.speech = speech;
        toolbar.setting = setting;
        toolbar.netDiag = netDiag;
        toolbar.printer = printer;
        toolbar.video = video;
        return toolbar;
    }
    QPoint breathLightOwnerPos() const override { return pos(); }
    void hideAllFloatWindow() override
    {
        // Counted before hiding, so the counter also tells whether a click slot ran at all, even
        // when no pop-up was open.
        ++hideAllCalls;
        controller->hideFloatWindow();
    }
    void hideBreathLightWindow() override
    {
        // Kept apart from the other counter because this is the call that the hide timer makes,
        // whereas clicks go through hideAllFloatWindow().
        ++hideLightCalls;
        controller->hideFloatWindow();
    }
    void addBrowser(QString strUrl, PBrowserTabItemX::TabType type, QString title,
                    bool active) override
    {
        opened.append({ strUrl, type, title, active });
    }

    QPushButton *buttonOf(Device device) const
    {
        switch (device) {
        case Device::Printer:
            return printer;
        case Device::Scale:
            return weighing;
        case Device::Speech:
            return speech;
        case Device::Video:
            return video;
        // The scanner leaves the switch for the final return, so every path returns a button and
        // there is no default label to hide a newly added device from compiler warnings.
        case Device::Scanner:
            break;
        }
        return scanner;
    }

    // Where a window placed under the button with the offset lands.
    QPoint under(QPushButton *button, int offset) const
    {
        // With the window at (100, 200), the printer button is at x 100 + 127 + 140 + 110 = 477
        // and y 200 + 0 + 9 + 5 = 214. Half its width of 20 moves x to 487, less the offset, and
        // its height moves y to 234.
        const QPoint at = pos() + opContainer->pos() + toolList->pos() + button->pos();
        return { at.x() + button->width() / 2 - offset, at.y() + button->height() };
    }

    QWidget *header, *opContainer, *toolList;
    QPushButton *netDiag, *weighing, *scanner, *speech, *setting;
    PDoubleClickedButton *printer, *video;
    PBreathLightWrapper *controller;
    // Set to false by a test to imitate a form that has been destroyed while the controller is
    // still alive.
    bool formPresent = true;
    int hideAllCalls = 0;
    int hideLightCalls = 0;
    QList<OpenedTab> opened;
};

// The controller's windows are left alive by design; the tests close them.
void deleteWindows(PBreathLightWrapper *controller)
{
    // Call this while the controller exists, since the pointers come from it. A window that is
    // already gone is reported as null, and deleting null does nothing.
    const QList<QWidget *> windows{ controller->scaleTip(),  controller->scannerTip(),
                                    controller->printerTip(), controller->agvTip(),
                                    controller->videoTip(),   controller->speechTip(),
                                    controller->diagnosisWindow(), controller->printTaskList() };
    for (QWidget *w : windows)
        delete w;
}

class BreathLightWrapper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner = std::make_unique<FakeOwner>();
        owner->show();
        // The window has to be on screen before positions and visibility mean anything. If this
        // assertion fails, GoogleTest skips the test body but still runs TearDown().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
        lights()->setHideDelay(kShortDelay);
        lights()->init();
    }
    void TearDown() override
    {
        // The windows have no parent, so destroying the owner would leave them behind. They go
        // first because the controller that knows them belongs to the owner.
        deleteWindows(lights());
        owner.reset();
    }

    PBreathLightWrapper *lights() const { return owner->controller; }
    QWidget *tipOf(Device device) const
    {
        switch (device) {
        case Device::Printer:
            return lights()->printerTip();
        case Device::Scale:
            return lights()->scaleTip();
        case Device::Speech:
            return lights()->speechTip();
        case Device::Video:
            return lights()->videoTip();
        case Device::Scanner:
            break;
        }
        return lights()->scannerTip();
    }
    // The result follows the order of the list below, not the order in which windows were shown,
    // which matters when it is compared with a list of several windows.
    QList<QWidget *> visibleWindows() const
    {
        QList<QWidget *> shown;
        const QList<QWidget *> all{ lights()->scaleTip(),  lights()->scannerTip(),
                                    lights()->printerTip(), lights()->agvTip(),
                                    lights()->videoTip(),   lights()->speechTip(),
                                    lights()->diagnosisWindow(), lights()->printTaskList() };
        for (QWidget *w : all) {
            if (w && w->isVisible())
                shown << w;
        }
        return shown;
    }
    void send(int businessType, int status, const QString &description = QString())
    {
        lights()->parseStatusMessageDetail(message(businessType, status, description));
    }

    // Milliseconds. Short enough to wait out in a test, yet the checks that a tip is visible have
    // to follow the message directly, before this time has passed.
    static constexpr int kShortDelay = 80;
    // Declared before the owner, so the variable is set before the controller exists and restored
    // after it is destroyed. The expected address of the print-result list is built from this
    // host.
    tevtest::ScopedEnv staticHost{ "TEV_HOSTS_STATICCONTENT", "static.tev.localhost" };
    std::unique_ptr<FakeOwner> owner;
};

} // namespace

TEST_F(BreathLightWrapper, InitMakesEightHiddenWindowsWiresTheButtonsAndSetsTheirTips)
{
    const QList<QWidget *> windows{ lights()->scaleTip(),  lights()->scannerTip(),
                                    lights()->printerTip(), lights()->agvTip(),
                                    lights()->videoTip(),   lights()->speechTip(),
                                    lights()->diagnosisWindow(), lights()->printTaskList() };
    for (QWidget *w : windows) {
        ASSERT_NE(w, nullptr);
        // A window without a parent is top-level and is not deleted with the owner, which is why
        // the tests delete these windows by hand.
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->parent(), nullptr);
        EXPECT_FALSE(w->isVisible());
    }
    ASSERT_NE(lights()->hideTimer(), nullptr);
    EXPECT_FALSE(lights()->hideTimer()->isActive());

    const struct
    {
        const char *english;
        const char *chinese;
    } tips[] = { { "Scale status", "称重状态" },  { "Sanner status", "扫描仪状态" },
                 { "Printer", "打印机" },          { "Speech status", "语音状态" },
                 { "Video", "视频" },              { "Setting", "设置" },
                 { "Network diagnosis", "网络诊断" } };
    // The order must match the table above, because button and text are paired by index: 0 is the
    // scale and 6 the network diagnosis.
    auto buttons = [](const FakeOwner &o) {
        return QList<QPushButton *>{ o.weighing, o.scanner, o.printer, o.speech,
                                     o.video,    o.setting, o.netDiag };
    };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buttons(*owner).at(i)->toolTip(), QString::fromUtf8(tips[i].english));

    // A second init makes no second window or connection.
    QWidget *printerTip = lights()->printerTip();
    lights()->init();
    EXPECT_EQ(lights()->printerTip(), printerTip);
    // One click must reach the slot once. If the second init() had connected the button again, the
    // counter would be 2.
    QTest::mouseClick(owner->weighing, Qt::LeftButton);
    EXPECT_EQ(owner->hideAllCalls, 1);

    {
        breathlighttest::ScopedTranslation chinese(QStringLiteral("zh_CN"));
        ASSERT_TRUE(chinese.loaded());
        // A new owner is needed here because the tool tips are set in init(), so it has to run
        // while the translation is installed.
        FakeOwner other;
        other.controller->init();
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(buttons(other).at(i)->toolTip(), QString::fromUtf8(tips[i].chinese));
        other.controller->parseStatusMessageDetail(message(5, -1, QStringLiteral("off")));
        // The advice is the text for the status, a line break, then the description from the
        // message.
        EXPECT_EQ(adviceOf(other.controller->videoTip()), QStringLiteral("视频开关未启用\noff"));
        deleteWindows(other.controller);
    }
}

// Follows one printer fault from message to timeout, then sends the same message and a different
// one. The steps build on each other: the repeat counts as one only because it equals the last
// message, and the list stays unopened later because it was opened here.
TEST_F(BreathLightWrapper, AbnormalPrinterShowsItsTipOpensTheListOnceAndHidesAfterTheDelay)
{
    // Must exist before the message is sent, or the line logged while parsing it would be missed.
    LogCapture log(QsLogging::Error);
    send(1, 1, QStringLiteral("paper jam"));
    EXPECT_EQ(owner->printer->styleSheet(), styleOf("icon_dyj_red.png"));
    EXPECT_TRUE(lights()->isAbnormal(Device::Printer));
    EXPECT_EQ(adviceOf(lights()->printerTip()), QStringLiteral("Printing failed\npaper jam"));
    ASSERT_TRUE(lights()->printerTip()->isVisible());
    EXPECT_EQ(lights()->printerTip()->geometry().topLeft(),
              owner->under(owner->printer, PBreathLightWrapper::TipOffset));
    // Comparing the whole list also proves that no other window came up with the printer's tip.
    EXPECT_EQ(visibleWindows(), QList<QWidget *>{ lights()->printerTip() });
    EXPECT_EQ(log.matching(QStringLiteral("print module status: 1")).size(), 1) << log.lines().join('\n').toStdString();

    ASSERT_EQ(owner->opened.size(), 1);
    EXPECT_EQ(owner->opened[0].url,
              QStringLiteral("https://static.tev.localhost/vewms/fe-server/page/printResultList/"
                             "index.html#/page/printResultList"));
    EXPECT_EQ(owner->opened[0].type, PBrowserTabItemX::FunctionTab);
    EXPECT_EQ(owner->opened[0].title, QStringLiteral("打印结果列表"));
    EXPECT_TRUE(owner->opened[0].active);

    ASSERT_TRUE(lights()->hideTimer()->isActive());
    EXPECT_EQ(lights()->hideTimer()->interval(), kShortDelay);
    // The limit is far above the delay of 80 ms, so a slow machine does not fail the test; the
    // wait ends as soon as the tip is gone.
    ASSERT_TRUE(waitUntil([&] { return !lights()->printerTip()->isVisible(); }, 2000));
    // The timer must not keep running, or it would go on hiding tips that are opened later.
    EXPECT_FALSE(lights()->hideTimer()->isActive());
    EXPECT_EQ(owner->hideLightCalls, 1);

    // The same message again is dropped: nothing changes, nothing is shown or started.
    owner->printer->setStyleSheet(QStringLiteral("marker"));
    const int hides = owner->hideAllCalls;
    send(1, 1, QStringLiteral("paper jam"));
    EXPECT_EQ(owner->printer->styleSheet(), QStringLiteral("marker"));
    EXPECT_EQ(owner->hideAllCalls, hides);
    EXPECT_TRUE(visibleWindows().isEmpty());
    EXPECT_FALSE(lights()->hideTimer()->isActive());
    EXPECT_EQ(owner->opened.size(), 1);

    // A new printer message pops the tip up again, but the list stays opened once.
    send(1, 1, QStringLiteral("out of paper"));
    EXPECT_TRUE(lights()->printerTip()->isVisible());
    EXPECT_EQ(owner->opened.size(), 1);
}

// The rows run in order on one controller and depend on each other. For example, speech 2 makes
// the device abnormal, and the next row, -999, changes nothing, so it still expects abnormal and a
// visible tip. When adding or moving rows, check the state left by the row before, and never put
// two equal messages in succession, as the second would be dropped.
TEST_F(BreathLightWrapper, MessageTable)
{
    const struct
    {
        const char *name;
        int businessType;
        int status;
        Device device;
        const char *icon; // nullptr: unchanged
        bool abnormal;
        bool tipShown;
    } cases[] = {
        { "scale -2: red, no tip", 2, -2, Device::Scale, "icon_cz_red.png", true, false },
        { "scale 1: blue", 2, 1, Device::Scale, "icon_cz_blue.png", false, false },
        { "scale 0: not in its table", 2, 0, Device::Scale, nullptr, false, false },
        { "speech 2: red, tip", 3, 2, Device::Speech, "icon_ht_red.png", true, true },
        { "speech without status: unchanged", 3, -999, Device::Speech, nullptr, true, true },
        { "speech -1: blue", 3, -1, Device::Speech, "icon_ht_blue.png", false, false },
        { "video -4: red, tip", 5, -4, Device::Video, "icon_sxj_red.png", true, true },
        { "video 0: blue, nothing shown", 5, 0, Device::Video, "icon_sxj_blue.png", false, false },
        { "video -999: gray", 5, -999, Device::Video, "icon_sxj_gray.png", false, false },
        { "video 30: unchanged", 5, 30, Device::Video, nullptr, false, false },
        { "scanner -996: red, tip", 22, -996, Device::Scanner, "icon_sm_red.png", true, true },
        { "scanner 1: red, tip", 22, 1, Device::Scanner, "icon_sm_red.png", true, true },
        { "scanner 0: blue", 22, 0, Device::Scanner, "icon_sm_blue.png", false, false },
        { "printer 0: blue", 1, 0, Device::Printer, "icon_dyj_blue.png", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton *button = owner->buttonOf(c.device);
        button->setStyleSheet(QStringLiteral("marker"));
        const int hides = owner->hideAllCalls;
        // A timer left over from an earlier row would make the check below pass or fail for the
        // wrong reason.
        lights()->hideTimer()->stop();
        send(c.businessType, c.status);
        EXPECT_EQ(button->styleSheet(), c.icon ? styleOf(c.icon) : QStringLiteral("marker"));
        EXPECT_EQ(lights()->isAbnormal(c.device), c.abnormal);
        // A tip from an earlier row is closed when the click slot hides all pop-ups, so for the
        // non-scale devices a visible tip was shown by this very message.
        EXPECT_EQ(tipOf(c.device)->isVisible(), c.tipShown);
        EXPECT_EQ(lights()->hideTimer()->isActive(), c.tipShown);
        // The click slot runs for all but the scale, and hides every pop-up first.
        EXPECT_EQ(owner->hideAllCalls, hides + (c.device == Device::Scale ? 0 : 1));
        if (c.tipShown) {
            EXPECT_EQ(tipOf(c.device)->geometry().topLeft(),
                      owner->under(button, PBreathLightWrapper::TipOffset));
        }
    }
}

// The scale differs from the other devices: a fault turns it red and fills in the advice, but the
// tip waits for the user and no timer closes it.
TEST_F(BreathLightWrapper, ScaleTipComesOnlyWithAClickAndWithoutTheTimer)
{
    send(2, -2);
    EXPECT_FALSE(lights()->scaleTip()->isVisible());
    EXPECT_FALSE(lights()->hideTimer()->isActive());
    // Only the first line is compared, which leaves out whatever follows the status text.
    EXPECT_EQ(adviceOf(lights()->scaleTip()).section('\n', 0, 0),
              QStringLiteral("Failed to open serial port"));

    QTest::mouseClick(owner->weighing, Qt::LeftButton);
    EXPECT_TRUE(lights()->scaleTip()->isVisible());
    EXPECT_EQ(lights()->scaleTip()->geometry().topLeft(),
              owner->under(owner->weighing, PBreathLightWrapper::TipOffset));
    EXPECT_FALSE(lights()->hideTimer()->isActive());
    // Waits 240 ms, three times the delay, so a timer started by the click would have fired by
    // now.
    spinFor(kShortDelay * 3);
    EXPECT_TRUE(lights()->scaleTip()->isVisible()) << "a clicked tip stays";

    // A click on a normal device's button shows nothing but still hides the open tip.
    QTest::mouseClick(owner->scanner, Qt::LeftButton);
    EXPECT_TRUE(visibleWindows().isEmpty());
}

// Checks first that the list opens once, then how a single and a double click on the same button
// work together.
TEST_F(BreathLightWrapper, PrinterClicksOpenTheListOnceAndADoubleClickHidesTheTip)
{
    // A normal printer: no tip, but the list opens on the first click only.
    EXPECT_FALSE(lights()->onPrintBtnClicked());
    EXPECT_FALSE(lights()->onPrintBtnClicked());
    ASSERT_EQ(owner->opened.size(), 1);
    EXPECT_TRUE(lights()->printListOpened());

    send(1, 1, QStringLiteral("jam"));
    // The message itself showed the tip and started the timer. Both are undone, so that a tip seen
    // below can only come from the click and the timer cannot hide it in place of the double
    // click.
    lights()->hideFloatWindow();
    lights()->hideTimer()->stop();

    // The single click comes 10 ms after the first release and shows the tip; the double
    // click hides it again.
    const QPoint centre = owner->printer->rect().center();
    QTest::mousePress(owner->printer, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseRelease(owner->printer, Qt::LeftButton, Qt::NoModifier, centre);
    // The tip must be up before the double click is sent; otherwise finding it hidden at the end
    // would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return lights()->printerTip()->isVisible(); }, 1000));
    spinFor(30);
    QTest::mousePress(owner->printer, Qt::LeftButton, Qt::NoModifier, centre);
    // Built by hand and sent between the second press and release, so that the button gets the
    // double click at a known point in the sequence.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, centre, owner->printer->mapToGlobal(centre),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(owner->printer, &dbl);
    QTest::mouseRelease(owner->printer, Qt::LeftButton, Qt::NoModifier, centre);
    // Well over the 10 ms delay of a single click, so one still pending from the second release
    // would have shown the tip again by now.
    spinFor(50);
    EXPECT_FALSE(lights()->printerTip()->isVisible());
    EXPECT_FALSE(lights()->hideTimer()->isActive()) << "clicks never start the timer";
    EXPECT_EQ(owner->opened.size(), 1);
}

// There is one timer for all tips and it hides whatever is open. The video fault starts it, the
// click then replaces the video tip with the scale's, and the timer closes that one too, although
// a click on its own starts no timer.
TEST_F(BreathLightWrapper, TheTimerHidesATipTheUserOpened)
{
    send(5, -4);
    ASSERT_TRUE(lights()->hideTimer()->isActive());
    // Makes the scale abnormal without showing its tip, which is what lets the click below open
    // it.
    send(2, -1);
    QTest::mouseClick(owner->weighing, Qt::LeftButton);
    ASSERT_TRUE(lights()->scaleTip()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !lights()->scaleTip()->isVisible(); }, 2000));
}

// A click resets the diagnosis window to its placeholders only when no diagnosis is running. The
// first result below puts it in the running state, and the last one of the set ends that.
TEST_F(BreathLightWrapper, DiagnosisWindowIsPlacedUnderItsButtonAndKeepsARunningDiagnosis)
{
    PNetDiagnosisWindow *diagnosis = lights()->diagnosisWindow();
    // Taken before any result arrives, as the reference for the idle text.
    const QString placeholders = diagnosis->shownText();
    lights()->onShellProcessResult(QStringLiteral("PING GATEWAY"), QStringLiteral("ping -c 4 gw"),
                                   { QStringLiteral("reply from gw") });
    ASSERT_NE(diagnosis->shownText(), placeholders);
    const QString running = diagnosis->shownText();

    QTest::mouseClick(owner->netDiag, Qt::LeftButton);
    ASSERT_TRUE(diagnosis->isVisible());
    EXPECT_EQ(diagnosis->geometry().topLeft(),
              owner->under(owner->netDiag, PBreathLightWrapper::DiagnosisOffset));
    EXPECT_EQ(diagnosis->shownText(), running) << "a diagnosis under way keeps its output";

    // All eight checks done: the window is idle again and shows its placeholders.
    const char *const tags[] = { "PING DNS1", "PING DNS2", "PING DN",  "ARP",
                                 "NSLOOKUP1", "NSLOOKUP2", "TRACERT" };
    // Seven tags here and PING GATEWAY from above make up the eight. With one missing, the
    // diagnosis would still count as running and the next click would keep its output.
    for (const char *tag : tags)
        lights()->onShellProcessResult(QLatin1String(tag), QStringLiteral("cmd"), { QStringLiteral("ok") });
    QTest::mouseClick(owner->netDiag, Qt::LeftButton);
    // The results stay on show until this second click; it is the click, on a window that is idle
    // again, that brings the placeholders back.
    EXPECT_EQ(diagnosis->shownText(), placeholders);
    EXPECT_TRUE(diagnosis->isVisible());
}

TEST_F(BreathLightWrapper, NotJsonIsReadAsNoDeviceButBecomesTheLastMessage)
{
    const int hides = owner->hideAllCalls;
    lights()->parseStatusMessageDetail(QStringLiteral("not json"));
    // An unchanged counter shows that no device's click slot ran for the unreadable text.
    EXPECT_EQ(owner->hideAllCalls, hides);
    for (Device d : { Device::Printer, Device::Scale, Device::Speech, Device::Video, Device::Scanner })
        EXPECT_FALSE(lights()->isAbnormal(d));
    // Printer 1 "A", not JSON, printer 1 "A": the third is new again.
    send(1, 1, QStringLiteral("A"));
    // Cut-off JSON still replaces the remembered message, so the next "A" is compared with "{" and
    // not with the first "A".
    lights()->parseStatusMessageDetail(QStringLiteral("{"));
    // Hides the tip of the first message, so that finding it visible at the end can only be due to
    // the third.
    lights()->hideFloatWindow();
    send(1, 1, QStringLiteral("A"));
    EXPECT_TRUE(lights()->printerTip()->isVisible());
}

// The controller must put up with a parent that is no owner, and with an owner whose toolbar is
// empty. In both cases messages leave state, icons and tabs untouched, while the windows
// themselves go on working.
TEST(BreathLightWrapperAlone, WithoutAnOwnerOrItsFormNothingChanges)
{
    // Does not implement the owner interface. It is still the parent, so it deletes the controller
    // at the end of the test.
    QObject plainParent;
    auto *orphan = new PBreathLightWrapper(&plainParent);
    orphan->init();
    ASSERT_NE(orphan->printerTip(), nullptr);
    orphan->parseStatusMessageDetail(message(1, 1, QStringLiteral("jam")));
    EXPECT_FALSE(orphan->isAbnormal(Device::Printer));
    EXPECT_TRUE(adviceOf(orphan->printerTip()).isEmpty());
    // Without an owner there is nowhere to open the list, and the attempt must not be remembered
    // as done.
    EXPECT_FALSE(orphan->onPrintBtnClicked());
    EXPECT_FALSE(orphan->printListOpened());
    orphan->onNetDiagBtnClicked();
    EXPECT_FALSE(orphan->diagnosisWindow()->isVisible());
    // Results go straight to the diagnosis window, so they are shown without an owner as well.
    orphan->onShellProcessResult(QStringLiteral("ARP"), QStringLiteral("arp -a"), { QStringLiteral("table") });
    EXPECT_TRUE(orphan->diagnosisWindow()->shownText().contains(QStringLiteral("table")));
    // Shown by hand, because without an owner a message does not bring the tip up.
    orphan->printerTip()->show();
    orphan->hideFloatWindow();
    EXPECT_FALSE(orphan->printerTip()->isVisible());
    deleteWindows(orphan);

    // An owner whose form is gone counts as none, also for the setters.
    FakeOwner owner;
    owner.controller->init();
    // Cleared after init(), so the controller has already seen a complete toolbar and must ask for
    // it again with each message instead of keeping the old pointers.
    owner.formPresent = false;
    owner.printer->setStyleSheet(QStringLiteral("marker"));
    owner.controller->parseStatusMessageDetail(message(1, 1, QStringLiteral("jam")));
    EXPECT_EQ(owner.printer->styleSheet(), QStringLiteral("marker"));
    EXPECT_FALSE(owner.controller->isAbnormal(Device::Printer));
    EXPECT_TRUE(owner.opened.isEmpty());
    EXPECT_EQ(owner.hideAllCalls, 0);
    // The slot behind the hide timer must also leave an owner without a form alone.
    owner.controller->onHideBreathLightWin();
    EXPECT_EQ(owner.hideLightCalls, 0);
    deleteWindows(owner.controller);
}

// Mean colour of an image over its opaque pixels.
QColor meanColour(const QImage &source)
{
    // This format keeps the colours not multiplied by alpha, so the weighting below is applied
    // once whatever format the source had.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const double a = qAlpha(p) / 255.0;
            // Weights each pixel by its opacity, so transparent corners do not pull the mean
            // towards black. An opaque red of 200 and a red of 100 at alpha 128 give (200 + 50.2)
            // / 1.502, about 166.
            r += qRed(p) * a;
            g += qGreen(p) * a;
            b += qBlue(p) * a;
            n += a;
        }
    }
    // An empty image, such as an icon that failed to load, or a fully transparent one has no
    // weight. It yields an invalid colour instead of a division by zero.
    return n > 0 ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Sum of the three channel differences, from 0 to 765. For (200, 30, 30) and (30, 60, 200) it is
// 170 + 30 + 170 = 370.
int colourDistance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue());
}

// Which of the two icons the button paints, by the nearer mean colour.
const char *paintedIcon(QPushButton *button, const char *first, const char *second)
{
    // Renders the button as it would be drawn, which can differ from what its style sheet says.
    // The background around the icon is part of the picture, so the colours are compared for
    // nearness and not for equality.
    const QColor painted = meanColour(button->grab().toImage());
    auto icon = [](const char *name) {
        return meanColour(QImage(QStringLiteral(":/newImage/resources/%1").arg(QLatin1String(name))));
    };
    // A tie goes to the first name, so a caller should choose two icons of clearly different
    // colour.
    return colourDistance(painted, icon(first)) <= colourDistance(painted, icon(second)) ? first
                                                                                         : second;
}

// The style sheet is replaced while the button has not yet been drawn. Checking the style text
// alone would not show whether the new icon is really painted, so the pixels are compared too.
TEST(BreathLightWrapperAlone, AnIconSetBeforeTheWindowsFirstShowIsPainted)
{
    // The window's form gives the button its first icon; a status arrives before the first show.
    FakeOwner owner;
    owner.video->setStyleSheet(styleOf("icon_sxj_blue.png"));
    owner.controller->init();
    owner.controller->parseStatusMessageDetail(message(5, -4));
    ASSERT_EQ(owner.video->styleSheet(), styleOf("icon_sxj_red.png"));
    // The fault has opened the video tip, which is a window of its own; it is closed before the
    // owner is shown.
    owner.controller->hideFloatWindow();
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    EXPECT_STREQ(paintedIcon(owner.video, "icon_sxj_red.png", "icon_sxj_blue.png"),
                 "icon_sxj_red.png");
    // A change after the first show must be painted as well. It also proves that the comparison
    // can give the other answer.
    owner.controller->parseStatusMessageDetail(message(5, 0));
    EXPECT_STREQ(paintedIcon(owner.video, "icon_sxj_red.png", "icon_sxj_blue.png"),
                 "icon_sxj_blue.png");
    deleteWindows(owner.controller);
}

// Guards against reaching tip windows through the static instance pointers, which follow the
// newest window. Such a lookup would send the first window's status to the second.
TEST(BreathLightWrapperAlone, TwoWindowsEachKeepTheirOwnStatus)
{
    FakeOwner first;
    first.controller->init();
    FakeOwner second; // its tip windows are the newest of their kinds
    second.controller->init();
    // Confirms the starting point: the static pointer refers to the second controller's tip, so
    // the messages to the first one below really tell the two ways apart.
    ASSERT_EQ(PPrintBreathLight::instance, second.controller->printerTip());

    first.controller->parseStatusMessageDetail(message(1, 1, QStringLiteral("first's jam")));
    EXPECT_EQ(adviceOf(first.controller->printerTip()), QStringLiteral("Printing failed\nfirst's jam"));
    EXPECT_TRUE(adviceOf(second.controller->printerTip()).isEmpty());
    EXPECT_TRUE(first.controller->printerTip()->isVisible());
    EXPECT_FALSE(second.controller->printerTip()->isVisible());
    EXPECT_FALSE(second.controller->isAbnormal(Device::Printer));

    first.controller->onShellProcessResult(QStringLiteral("ARP"), QStringLiteral("arp -a"),
                                           { QStringLiteral("first's table") });
    EXPECT_TRUE(first.controller->diagnosisWindow()->shownText().contains(QStringLiteral("first's table")));
    // Diagnosis output has to stay with its own controller in the same way as the tips.
    EXPECT_FALSE(second.controller->diagnosisWindow()->shownText().contains(QStringLiteral("first's table")));

    // A window deleted elsewhere is simply gone for its controller.
    delete second.controller->printerTip();
    EXPECT_EQ(second.controller->printerTip(), nullptr);
    // The state is kept apart from the window, so the fault is still recorded when there is no tip
    // to show it in.
    second.controller->parseStatusMessageDetail(message(1, 1, QStringLiteral("second's jam")));
    EXPECT_TRUE(second.controller->isAbnormal(Device::Printer));
    deleteWindows(first.controller);
    deleteWindows(second.controller);
}
