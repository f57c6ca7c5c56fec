/*
 * Feeds JSON status texts to a BreathlightBox and checks what comes out: the row labels, the
 * detail pop-ups, the blink signal and the windows shown or hidden. Tests that use the fixture get
 * a fresh panel, because the last message, the abnormal flags and the blink phase all carry over
 * from one message to the next. A test usually sends a message, then looks up child widgets by
 * object name and reads them. The window tests must show the panel first, as pop-up positions are
 * computed from it. The side rule and the translations are tested without the fixture.
 */
#include "BreathlightBox.h"
#include "BreathlightDetailBox.h"
#include "BreathlightTranslator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "EventWait.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Object names of the row labels. Only five of the six belong to a device with a detail pop-up;
// label_netDiag has none, so no device message in these tests turns it abnormal.
const char *const kLabels[] = {"label_voice",   "label_weighing", "label_video",
                               "label_netDiag", "label_printer",  "label_scanner"};
const QColor kGreen(0, 191, 41);
const QColor kRed(254, 56, 36);

// Builds the text through QJsonDocument so that quotes and markup in a description are escaped
// correctly. Without a description the key is still sent, with an empty text; tests that need a
// key to be absent write the JSON by hand.
QString message(int businessType, int status, const QString &description = QString())
{
    // The "solution" value is there to be ignored: the detail texts expected below never contain
    // it.
    QJsonObject object{{"businessType", businessType},
                       {"status", status},
                       {"errorDescription", description},
                       {"solution", "ignored"}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The panel has no parent, so the unique_ptr owns it, and a test may replace it with reset(). The
// lookup helpers search the current panel on each call, so they stay right after a replacement,
// while pointers fetched earlier do not.
class BreathlightBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { panel = std::make_unique<BreathlightBox>(nullptr); }

    void send(const QString &text) { panel->parseStatusMessageDetail(text); }
    void send(int businessType, int status, const QString &description = QString())
    {
        send(message(businessType, status, description));
    }

    // Gives null when no child has that name. labelText() uses the result unchecked, so a renamed
    // widget crashes the test instead of failing it.
    QLabel *label(const char *name) const { return panel->findChild<QLabel *>(name); }
    QString labelText(const char *name) const { return label(name)->text(); }
    QPushButton *button(const char *name) const { return panel->findChild<QPushButton *>(name); }
    QTimer *blinkTimer() const { return panel->findChild<QTimer *>("blinkTimer"); }

    // Finds the pop-up by role, as the five boxes are told apart that way here. Null means no box
    // has the role; detail() relies on getting one.
    BreathlightDetailBox *box(BreathlightRole role) const
    {
        for (BreathlightDetailBox *b : panel->findChildren<BreathlightDetailBox *>()) {
            if (b->role() == role)
                return b;
        }
        return nullptr;
    }
    // Reads the text back as plain text, so markup that had been interpreted would show up as
    // missing tags.
    QString detail(BreathlightRole role) const
    {
        return box(role)->findChild<QTextBrowser *>("textBrowser_errInfo")->toPlainText();
    }
    QList<BreathlightDetailBox *> visibleBoxes() const
    {
        QList<BreathlightDetailBox *> shown;
        for (BreathlightDetailBox *b : panel->findChildren<BreathlightDetailBox *>()) {
            if (b->isVisible())
                shown.append(b);
        }
        return shown;
    }

    // An ASSERT leaves only this helper, not the calling test; the test goes on, already marked as
    // failed. The position is checked because a window manager may move the window, and the
    // expected pop-up geometry is computed from x and y.
    void showPanelAt(int x, int y)
    {
        panel->move(x, y);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        ASSERT_EQ(panel->pos(), QPoint(x, y));
    }

    std::unique_ptr<BreathlightBox> panel;
};

// Besides the look of the rows this fixes that the five pop-ups and the blink timer exist from
// construction on, the timer idle. Comparing the flags as an int catches additional flags as well
// as lost ones.
TEST_F(BreathlightBoxTest, NewPanelReadsNormalEverywhere)
{
    EXPECT_EQ(int(panel->windowFlags()), 0xC809);
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel->size(), QSize(204, 264));
    EXPECT_FALSE(panel->isVisible());
    for (const char *name : kLabels) {
        EXPECT_EQ(labelText(name), QStringLiteral("正常")) << name;
        EXPECT_EQ(label(name)->palette().color(QPalette::WindowText), kGreen) << name;
    }
    EXPECT_EQ(panel->findChildren<BreathlightDetailBox *>().size(), 5);
    for (BreathlightRole role : {BreathlightVideo, BreathlightPrinter, BreathlightSpeech,
                                 BreathlightScale, BreathlightScanner}) {
        ASSERT_NE(box(role), nullptr) << role;
        EXPECT_FALSE(box(role)->isAbnormal());
    }
    EXPECT_FALSE(blinkTimer()->isActive());
}

// setNormal() has three cases: a known name changes that label, an unknown name changes nothing,
// and an empty name changes all six.
TEST_F(BreathlightBoxTest, SetNormalChangesTheNamedLabels)
{
    panel->setNormal("label_video", false);
    for (const char *name : kLabels) {
        const bool video = QByteArray(name) == "label_video";
        EXPECT_EQ(labelText(name), video ? QStringLiteral("异常") : QStringLiteral("正常")) << name;
        // The colour has to be set in each palette group, or the label would change colour when
        // its window loses focus or is disabled.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(label(name)->palette().color(group, QPalette::WindowText), video ? kRed : kGreen)
                << name;
    }
    panel->setNormal("label_nothing", false);
    EXPECT_EQ(labelText("label_printer"), QStringLiteral("正常"));
    // The empty name reaches label_netDiag too, which is why the next step can set that one back
    // alone.
    panel->setNormal(QString(), false);
    for (const char *name : kLabels)
        EXPECT_EQ(labelText(name), QStringLiteral("异常")) << name;
    panel->setNormal("label_netDiag", true);
    EXPECT_EQ(labelText("label_netDiag"), QStringLiteral("正常"));
    EXPECT_EQ(labelText("label_scanner"), QStringLiteral("异常"));
}

// Each device's message reaches its own row and pop-up, and only those.
TEST_F(BreathlightBoxTest, MessagesReachTheirDevice)
{
    // The expected texts show two kinds of detail. For the printer and video codes here the
    // description "D" follows the fixed first line; for the scale, speech and scanner codes a
    // fixed explanation stands there and "D" does not appear.
    const struct
    {
        int businessType;
        int status;
        const char *label;
        BreathlightRole role;
        QString detail;
    } cases[] = {
        {1, 1, "label_printer", BreathlightPrinter, "Printing failed\nD"},
        {2, -2, "label_weighing", BreathlightScale,
         "Failed to open serial port\nPlease check whether the serial port of weighing equipment "
         "and type selection are correct in setting interface. See FAQ of \"Failed to open serial "
         "port\""},
        {3, 2, "label_voice", BreathlightSpeech,
         "Loading function failed\nWindows TTS component service exception, please make sure that "
         "\"speaker\" service works well. Refer to \"Voice initialization or no voice\" of FAQ"},
        {5, -1, "label_video", BreathlightVideo, "Video switch not open\nD"},
        {22, 1, "label_scanner", BreathlightScanner,
         "Exception on connecting device center\nException on connecting device center, please "
         "check the network"},
    };
    for (const auto &c : cases) {
        // A new panel for each case, since the device of the case before would otherwise still
        // hold its detail text and spoil the check of the other boxes.
        panel.reset(new BreathlightBox(nullptr));
        send(c.businessType, c.status, "D");
        for (const char *name : kLabels)
            EXPECT_EQ(labelText(name),
                      QByteArray(name) == c.label ? QStringLiteral("异常") : QStringLiteral("正常"))
                << c.businessType << " " << name;
        for (BreathlightDetailBox *b : panel->findChildren<BreathlightDetailBox *>()) {
            EXPECT_EQ(b->isAbnormal(), b->role() == c.role) << c.businessType << " " << b->role();
            // An untouched box still holds the text it was created with.
            if (b->role() != c.role) {
                EXPECT_EQ(detail(b->role()), QStringLiteral("设备异常\n"));
            }
        }
        EXPECT_EQ(detail(c.role), c.detail);

        // Back to normal: the label turns green, the detail text stays.
        const int normal = c.businessType == 2 ? 1 : 0;
        // The scale reports normal as 1, the other devices as 0. For the scale, going from -2 to 1
        // is therefore a recovery, while for the printer 1 is the failure.
        send(c.businessType, normal);
        EXPECT_EQ(labelText(c.label), QStringLiteral("正常"));
        EXPECT_FALSE(box(c.role)->isAbnormal());
        EXPECT_EQ(detail(c.role), c.detail);
    }
}

// A message equal to the last one in type, status and description is skipped before it touches the
// box or the blink signal.
TEST_F(BreathlightBoxTest, IdenticalMessageIsDropped)
{
    send(1, 1, "A");
    QSignalSpy blink(panel.get(), SIGNAL(onExceptionStatusChanged(bool)));
    // "X" is a marker: had the second message been handled, its text would have replaced it.
    box(BreathlightPrinter)->setErrorDetail("X");
    send(1, 1, "A");
    EXPECT_EQ(detail(BreathlightPrinter), QStringLiteral("X"));
    EXPECT_EQ(blink.count(), 0);

    // A message of another device in between makes it new again.
    send(22, 0);
    // The same text as before, but now the last message is the scanner's, so it is handled: the
    // marker goes and the blink signal says "on" once more.
    send(1, 1, "A");
    EXPECT_EQ(detail(BreathlightPrinter), QStringLiteral("Printing failed\nA"));
    ASSERT_EQ(blink.count(), 1);
    EXPECT_TRUE(blink.at(0).at(0).toBool());
}

// For a zero status the description does not make the message new: (5, 0, "second") after (5, 0,
// "first") has no effect on the label, yet it becomes the last message.
TEST_F(BreathlightBoxTest, SecondZeroOfADeviceIsDroppedButRemembered)
{
    send(5, -4);
    ASSERT_EQ(labelText("label_video"), QStringLiteral("异常"));
    send(5, 0, "first");
    EXPECT_EQ(labelText("label_video"), QStringLiteral("正常"));
    // Turns the label abnormal behind the message handling, so that a handled second zero would be
    // seen turning it back to normal.
    panel->setNormal("label_video", false);
    send(5, 0, "second");
    EXPECT_EQ(labelText("label_video"), QStringLiteral("异常")); // dropped: label untouched
    EXPECT_TRUE(panel->isRepeatedBreathlightMsg(5, 0, "second"));
}

// What a status outside the known codes does depends on the device, so a change to one device's
// codes must not be carried over to the others. A missing status, for one, leaves speech as it is
// but resets video and the printer.
TEST_F(BreathlightBoxTest, CodesOutsideATableAndResetCodes)
{
    // Scale 0 is no scale code: the abnormal scale stays abnormal; scale 1 is normal.
    send(2, -1);
    send(2, 0);
    EXPECT_EQ(labelText("label_weighing"), QStringLiteral("异常"));
    EXPECT_TRUE(box(BreathlightScale)->isAbnormal());
    send(2, 1);
    EXPECT_EQ(labelText("label_weighing"), QStringLiteral("正常"));

    // Speech without a status changes nothing; speech -1 resets.
    send(3, 3);
    send(QStringLiteral(R"({"businessType":3})"));
    EXPECT_EQ(labelText("label_voice"), QStringLiteral("异常"));
    send(3, -1);
    EXPECT_EQ(labelText("label_voice"), QStringLiteral("正常"));

    // Video 30 is unknown: the state and text stay; -999 (no status) resets.
    send(5, -8);
    // Kept to prove that the unknown code replaces neither the text nor the state, even though it
    // brings a new description.
    const QString text = detail(BreathlightVideo);
    send(5, 30, "other");
    EXPECT_EQ(labelText("label_video"), QStringLiteral("异常"));
    EXPECT_EQ(detail(BreathlightVideo), text);
    send(QStringLiteral(R"({"businessType":5,"errorDescription":"x"})"));
    EXPECT_EQ(labelText("label_video"), QStringLiteral("正常"));

    // A printer message whose status is no integer counts as one without status.
    send(1, 1);
    // The status is the string "1", not the number. Read as a number it would leave the printer
    // abnormal; as a missing status it resets it.
    send(QStringLiteral(R"({"businessType":1,"status":"1"})"));
    EXPECT_EQ(labelText("label_printer"), QStringLiteral("正常"));
}

// Unusable input must leave the rows and the blinking alone, yet still replace the last message,
// with defaults for what could not be read.
TEST_F(BreathlightBoxTest, MessagesNamingNoDeviceOnlyBecomeTheLastMessage)
{
    // Types 4 and 0 name no device, and the third text has no type at all. The array and the
    // object without its closing brace both hold a printer failure, so a more lenient reader would
    // turn label_printer abnormal.
    const QString texts[] = {
        message(4, 1, "d"),
        message(0, 1, "d"),
        QStringLiteral(R"({"status":1,"errorDescription":"d"})"),
        QStringLiteral("not json at all"),
        QStringLiteral(R"([{"businessType":1,"status":1}])"),
        QStringLiteral(R"({"businessType":1,"status":1)"),
        QString(),
    };
    QSignalSpy blink(panel.get(), SIGNAL(onExceptionStatusChanged(bool)));
    for (const QString &text : texts) {
        send(text);
        for (const char *name : kLabels)
            EXPECT_EQ(labelText(name), QStringLiteral("正常")) << text.toStdString();
    }
    EXPECT_EQ(blink.count(), 0);
    // The last one read as businessType 0, status -999 and no description.
    EXPECT_TRUE(panel->isRepeatedBreathlightMsg(0, -999, QString()));

    // Type 4 names no device either, but its fields were readable and are remembered as sent, not
    // as defaults.
    send(4, 1, "d");
    EXPECT_TRUE(panel->isRepeatedBreathlightMsg(4, 1, "d"));
}

// If the text were taken as HTML, the tags would vanish from the plain text, "&amp;" would become
// "&" and the image would be looked up. The expected text is the markup character for character.
TEST_F(BreathlightBoxTest, MarkupInTheDescriptionShowsAsText)
{
    const QString markup = QStringLiteral("<b>jam</b><img src=\"file:///etc/passwd\"><br>&amp;");
    send(1, 1, markup);
    EXPECT_EQ(labelText("label_printer"), QStringLiteral("异常"));
    EXPECT_EQ(detail(BreathlightPrinter), "Printing failed\n" + markup);
    send(5, -13, markup);
    EXPECT_EQ(detail(BreathlightVideo), QStringLiteral("视频录制请求信息不完整\n") + markup);
}

// Calls the tick slot directly instead of waiting for the timer, so the order of phases is checked
// without depending on time. Each takeFirst() empties the spy, which lets every step expect a
// count of exactly one.
TEST_F(BreathlightBoxTest, BlinkSequence)
{
    QSignalSpy blink(panel.get(), SIGNAL(onExceptionStatusChanged(bool)));
    send(2, -2);
    ASSERT_EQ(blink.count(), 1);
    EXPECT_TRUE(blink.takeFirst().at(0).toBool());
    ASSERT_NE(blinkTimer(), nullptr);
    EXPECT_TRUE(blinkTimer()->isActive());
    EXPECT_EQ(blinkTimer()->interval(), 500);

    // The abnormal message itself gave "on", so the first tick gives "off" and the phase
    // alternates from there.
    for (bool expected : {false, true, false}) {
        panel->onHideBreathLightWin();
        ASSERT_EQ(blink.count(), 1);
        EXPECT_EQ(blink.takeFirst().at(0).toBool(), expected);
        EXPECT_TRUE(blinkTimer()->isActive());
    }
    // A new abnormal message restarts the phase at "on".
    send(1, 1, "p");
    ASSERT_EQ(blink.count(), 1);
    EXPECT_TRUE(blink.takeFirst().at(0).toBool());

    // Recovery does not stop the blinking at once; the next tick does, once all are normal.
    send(2, 1);
    send(1, 0);
    EXPECT_EQ(blink.count(), 0);
    EXPECT_TRUE(blinkTimer()->isActive());
    panel->onHideBreathLightWin();
    ASSERT_EQ(blink.count(), 1);
    EXPECT_FALSE(blink.takeFirst().at(0).toBool());
    EXPECT_FALSE(blinkTimer()->isActive());
}

// The same sequence with the real timer: on at once, then off and on, each about 500 ms after the
// one before.
TEST_F(BreathlightBoxTest, BlinkRunsEveryHalfSecondUntilRecovery)
{
    QElapsedTimer clock;
    QVector<QPair<qint64, bool>> emitted;
    QObject::connect(panel.get(), &BreathlightBox::onExceptionStatusChanged,
                     [&](bool on) { emitted.append({clock.elapsed(), on}); });
    clock.start();
    send(2, -1);
    ASSERT_TRUE(tevtest::waitUntil([&] { return emitted.size() >= 3; }, 5000));
    EXPECT_EQ(emitted.at(0).second, true);
    EXPECT_EQ(emitted.at(1).second, false);
    EXPECT_EQ(emitted.at(2).second, true);
    EXPECT_LT(emitted.at(0).first, 100);
    // The limit is below the 500 ms interval on purpose: a tick delivered late makes the gap to
    // the next one shorter.
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(emitted.at(i).first - emitted.at(i - 1).first, 400) << i;

    send(2, 1);
    // Recovery emits nothing by itself. The one signal still to come is the "off" of the tick that
    // finds all devices normal and stops the timer.
    const int before = emitted.size();
    ASSERT_TRUE(tevtest::waitUntil([&] { return !blinkTimer()->isActive(); }, 5000));
    ASSERT_EQ(emitted.size(), before + 1);
    EXPECT_FALSE(emitted.last().second);
    // Longer than one interval, so a timer still running would add another signal.
    tevtest::spinFor(700);
    EXPECT_EQ(emitted.size(), before + 1);
}

// The pop-up goes right of the panel if it fits on the screen, else left, and its background
// picture changes with the side.
TEST_F(BreathlightBoxTest, PopupSideAtTheScreenEdge)
{
    send(1, 1, "paper");
    BreathlightDetailBox *printer = box(BreathlightPrinter);
    const QRect available = panel->screen()->availableGeometry();
    // Added up by hand because QRect::right() gives the last column inside, one less than this
    // edge.
    const int edge = available.x() + available.width();
    const int boxWidth = printer->width();
    const int boxHeight = printer->height();
    QPushButton *row = button("pushButton_printer");

    struct Case
    {
        int panelRight;
        bool right;
    };
    // Exactly at the edge still goes right.
    for (const Case c : {Case{edge - boxWidth, true}, Case{edge - boxWidth + 1, false},
                         Case{edge - boxWidth - 200, true}, Case{edge, false}}) {
        const int x = c.panelRight - panel->width();
        showPanelAt(x, 300);
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(printer->isVisible()) << c.panelRight;
        // The pop-up is centred vertically on the middle of the clicked row.
        const int y = 300 + row->mapTo(panel.get(), QPoint()).y() + row->height() / 2 - boxHeight / 2;
        // The pop-up overlaps the panel a little on either side. With a width of 373 that is 373 /
        // 26 = 14 pixels on the right and 373 / 18 = 20 on the left, in integer division.
        const int expectedX = c.right ? c.panelRight - boxWidth / 26 : x - boxWidth + boxWidth / 18;
        EXPECT_EQ(printer->geometry(), QRect(expectedX, y, boxWidth, boxHeight)) << c.panelRight;
        EXPECT_EQ(printer->findChild<QWidget *>("widget_main")->styleSheet(),
                  c.right ? QStringLiteral("border-image: url(:/browser/resources/sketch/header/"
                                           "breathlight_error_detail.png);")
                          : QStringLiteral("border-image: url(:/browser/resources/sketch/header/"
                                           "breathlight_error_detail_rotate.png);"))
            << c.panelRight;
        panel->hideAll();
        EXPECT_FALSE(printer->isVisible());
        EXPECT_FALSE(panel->isVisible());
    }
}

// Checks the rule with made-up screens, as a test machine may have just one. The box fits if
// panelRight + width does not pass x + width of the available area: 907 + 373 = 1280 fits, 908 +
// 373 = 1281 does not. On the second screen the edge is 1280 + 800 = 2080, and left of the origin
// it is 0, so -400 + 373 = -27 fits.
TEST(BreathlightBoxSideTest, PopupFitsRightWithinThePanelsScreen)
{
    const struct
    {
        QRect available;
        int panelRight;
        int width;
        bool right;
    } cases[] = {
        {QRect(0, 0, 1280, 1024), 907, 373, true},
        {QRect(0, 0, 1280, 1024), 908, 373, false},
        // A screen right of the first: its own right edge counts, not its width.
        {QRect(1280, 0, 800, 600), 1707, 373, true},
        {QRect(1280, 0, 800, 600), 1708, 373, false},
        {QRect(1280, 0, 800, 600), 1300, 373, true},
        // A screen left of the origin.
        {QRect(-1024, 0, 1024, 768), -400, 373, true},
        {QRect(-1024, 0, 1024, 768), -300, 373, false},
        // An available area that starts after a dock on the left.
        {QRect(64, 0, 1216, 1024), 907, 373, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BreathlightBox::detailFitsRight(c.available, c.panelRight, c.width), c.right)
            << c.panelRight;
}

// At most one pop-up is open at a time, and a second click on the same row keeps it open instead
// of toggling it.
TEST_F(BreathlightBoxTest, RowClicksShowOnlyAbnormalDevices)
{
    send(1, 1, "paper");
    send(22, -996);
    showPanelAt(100, 100);

    button("pushButton_printer")->click();
    EXPECT_EQ(visibleBoxes(), QList<BreathlightDetailBox *>{box(BreathlightPrinter)});
    button("pushButton_printer")->click();
    EXPECT_EQ(visibleBoxes(), QList<BreathlightDetailBox *>{box(BreathlightPrinter)});
    button("pushButton_scanner")->click();
    EXPECT_EQ(visibleBoxes(), QList<BreathlightDetailBox *>{box(BreathlightScanner)});
    // A normal device's row closes the open pop-up and shows nothing.
    for (const char *name : {"pushButton_video", "pushButton_voice", "pushButton_weighing"}) {
        // Opened again on each pass, so that every normal row has a pop-up to close.
        button("pushButton_scanner")->click();
        button(name)->click();
        EXPECT_TRUE(visibleBoxes().isEmpty()) << name;
    }
    EXPECT_TRUE(panel->isVisible());
}

// The question starts in the pop-up, which emits its detail text; the panel emits the same text
// from its own meetQuestion, so a listener needs to connect to the panel only.
TEST_F(BreathlightBoxTest, AskingFromAPopupHidesEverythingAndPassesTheQuestionOn)
{
    send(5, -6);
    showPanelAt(100, 100);
    button("pushButton_video")->click();
    BreathlightDetailBox *video = box(BreathlightVideo);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(video));
    QSignalSpy asked(panel.get(), SIGNAL(meetQuestion(QString)));
    QTest::mouseClick(video->findChild<QPushButton *>("pushButton_errTitle"), Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(),
              QStringLiteral("Exception on uploading message\nException on uploading vantor "
                             "message, please check the warehouse network"));
    EXPECT_FALSE(video->isVisible());
    EXPECT_FALSE(panel->isVisible());
}

// Opening a pop-up can take the activation away from the panel. Without the exception for a
// visible pop-up, the panel would then vanish beside it.
TEST_F(BreathlightBoxTest, DeactivationHidesThePanelOnlyWithoutAPopup)
{
    showPanelAt(100, 100);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(panel.get(), &deactivate);
    EXPECT_FALSE(panel->isVisible());

    send(3, 1);
    showPanelAt(100, 100);
    button("pushButton_voice")->click();
    ASSERT_TRUE(box(BreathlightSpeech)->isVisible());
    QApplication::sendEvent(panel.get(), &deactivate);
    EXPECT_TRUE(panel->isVisible());
    // Other events and other objects are left alone.
    EXPECT_FALSE(panel->eventFilter(button("pushButton_voice"), &deactivate));
    box(BreathlightSpeech)->hide();
    QEvent activate(QEvent::WindowActivate);
    EXPECT_FALSE(panel->eventFilter(panel.get(), &activate));
    EXPECT_TRUE(panel->isVisible());
    // True is returned only where the filter acted, that is, where it hid the panel; the calls
    // above that left it alone return false.
    EXPECT_TRUE(panel->eventFilter(panel.get(), &deactivate));
    EXPECT_FALSE(panel->isVisible());
}

// This row has no pop-up and no state of its own to change: a click leaves the panel open and the
// label as it was, and the receiver of the signal does the rest.
TEST_F(BreathlightBoxTest, DiagnosisRowOnlySignals)
{
    showPanelAt(100, 100);
    QSignalSpy diagnosis(panel.get(), SIGNAL(onNetDiagnosisClick()));
    QTest::mouseClick(button("pushButton_netDiag"), Qt::LeftButton);
    EXPECT_EQ(diagnosis.count(), 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(labelText("label_netDiag"), QStringLiteral("正常"));
}

// Row names and pop-up titles are the same Chinese texts under every locale tried; the detail text
// is Chinese for zh_CN and English for ru_RU and for no locale.
TEST(BreathlightBoxTranslationTest, RowsStayChineseAndDetailsFollowTheTranslation)
{
    const struct
    {
        QString locale;
        QString printerDetail;
    } cases[] = {
        {QStringLiteral("zh_CN"), QStringLiteral("打印失败\nD")},
        {QStringLiteral("ru_RU"), QStringLiteral("Printing failed\nD")},
        {QString(), QStringLiteral("Printing failed\nD")},
    };
    const QString rows[][2] = {{"pushButton_voice", "语音"},     {"pushButton_weighing", "称重"},
                               {"pushButton_video", "视频"},     {"pushButton_netDiag", "网络诊断"},
                               {"pushButton_printer", "打印"},   {"pushButton_scanner", "扫描仪"}};
    for (const auto &c : cases) {
        // Has to come before the panel, so that the panel is built and used with the translation
        // in place, and is destroyed after it at the end of each pass.
        breathlighttest::ScopedTranslation translation(c.locale);
        ASSERT_TRUE(translation.loaded());
        BreathlightBox panel(nullptr);
        for (const auto &row : rows)
            EXPECT_EQ(panel.findChild<QPushButton *>(row[0])->text(), row[1]) << c.locale.toStdString();
        panel.parseStatusMessageDetail(message(1, 1, "D"));
        BreathlightDetailBox *printer = nullptr;
        for (BreathlightDetailBox *b : panel.findChildren<BreathlightDetailBox *>()) {
            if (b->role() == BreathlightPrinter)
                printer = b;
        }
        ASSERT_NE(printer, nullptr);
        EXPECT_EQ(printer->findChild<QTextBrowser *>("textBrowser_errInfo")->toPlainText(),
                  c.printerDetail)
            << c.locale.toStdString();
        EXPECT_EQ(printer->findChild<QPushButton *>("pushButton_errTitle")->text(),
                  QStringLiteral("打印异常"));
    }
}

} // namespace
