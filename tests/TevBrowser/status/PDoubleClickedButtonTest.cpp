#include "PDoubleClickedButton.h"

#include "EventWait.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tevtest::spinFor;

namespace {

class PDoubleClickedButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host owns the button. The QPointer becomes null if a test deletes the button early,
        // and the host then no longer deletes it.
        button = new PDoubleClickedButton(QStringLiteral("printer"), &host);
        button->setGeometry(10, 10, 80, 30);
        host.resize(100, 50);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        clicked = std::make_unique<QSignalSpy>(button.data(), SIGNAL(clicked()));
        single = std::make_unique<QSignalSpy>(button.data(), SIGNAL(singleClicked()));
        twice = std::make_unique<QSignalSpy>(button.data(), SIGNAL(doubleClicked()));
    }

    void press() { QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, centre()); }
    void release() { QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, centre()); }
    // The double-click event the system sends after the second press.
    void doubleClickEvent()
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, centre(), button->mapToGlobal(centre()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Delivered synchronously and without running the event loop, so a pending timer cannot
        // fire in between.
        QApplication::sendEvent(button, &event);
    }
    QPoint centre() const { return button->rect().center(); }

    QWidget host;
    QPointer<PDoubleClickedButton> button;
    // Declared after host, so the spies are destroyed before the button they watch.
    std::unique_ptr<QSignalSpy> clicked, single, twice;
};

} // namespace

TEST_F(PDoubleClickedButtonTest, SingleClickComesTenMillisecondsAfterTheRelease)
{
    press();
    release();
    EXPECT_EQ(clicked->count(), 1) << "clicked() at once";
    // Still 0, because no events have been processed since the release; clicked() comes from
    // inside the release itself.
    EXPECT_EQ(single->count(), 0);
    EXPECT_TRUE(tevtest::waitUntil([&] { return single->count() == 1; }, 1000));
    // Waits on to show that the timer fires once and does not repeat.
    spinFor(50);
    EXPECT_EQ(single->count(), 1);
    EXPECT_EQ(twice->count(), 0);
}

TEST_F(PDoubleClickedButtonTest, DoubleClickGivesSingleThenDouble)
{
    press();
    release();
    // Long enough for the first single click to be reported before the second press. The later
    // release must not add another, so the counts end at 1 and 1.
    spinFor(30); // the system's double-click event comes later than 10 ms
    press();
    doubleClickEvent();
    release();
    spinFor(50);
    EXPECT_EQ(single->count(), 1);
    EXPECT_EQ(twice->count(), 1);
}

TEST_F(PDoubleClickedButtonTest, DoubleClickWithinTenMillisecondsGivesOnlyTheDouble)
{
    press();
    release();
    // Sent with no event loop in between, so the timer is still pending and its single click has
    // to be dropped.
    doubleClickEvent();
    release();
    spinFor(50);
    EXPECT_EQ(single->count(), 0);
    EXPECT_EQ(twice->count(), 1);
}

TEST_F(PDoubleClickedButtonTest, TwoClicksFarApartAreTwoSingles)
{
    press();
    release();
    // Lets the first timer finish. No double-click event is sent, so the second press and release
    // count as a click of their own.
    spinFor(300);
    press();
    release();
    spinFor(50);
    EXPECT_EQ(single->count(), 2);
    EXPECT_EQ(twice->count(), 0);
    EXPECT_EQ(clicked->count(), 2);
}

TEST_F(PDoubleClickedButtonTest, DeletedWhileTheTimerRunsEmitsNothing)
{
    int singles = 0;
    // Counts in a local variable, which outlives the button.
    QObject::connect(button, &PDoubleClickedButton::singleClicked, [&] { ++singles; });
    press();
    release();
    // The timer started by the release is still pending here and must end with the button.
    delete button.data();
    spinFor(50);
    EXPECT_EQ(singles, 0);
}

// A disabled button emits nothing, and what it was sent leaves no trace once it is enabled
// again: a double click it ignored swallows no later single click.
TEST_F(PDoubleClickedButtonTest, DisabledButtonDoesNothing)
{
    button->setEnabled(false);
    press();
    release();
    spinFor(30);
    press();
    doubleClickEvent();
    release();
    spinFor(50);
    EXPECT_EQ(clicked->count(), 0);
    EXPECT_EQ(single->count(), 0);
    EXPECT_EQ(twice->count(), 0);

    button->setEnabled(true);
    press();
    release();
    EXPECT_TRUE(tevtest::waitUntil([&] { return single->count() == 1; }, 1000));
    EXPECT_EQ(clicked->count(), 1);
    EXPECT_EQ(twice->count(), 0);
}

TEST(PDoubleClickedButton, ConstructorsSetTextAndIcon)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::red);
    PDoubleClickedButton plain(nullptr);
    PDoubleClickedButton text(QStringLiteral("video"), nullptr);
    // A filled pixmap makes the icon non-null, so the check below shows that the constructor
    // passed it on.
    PDoubleClickedButton both(QIcon(pixmap), QStringLiteral("video"), nullptr);
    EXPECT_TRUE(plain.text().isEmpty());
    EXPECT_EQ(text.text(), "video");
    EXPECT_EQ(both.text(), "video");
    EXPECT_FALSE(both.icon().isNull());
}
