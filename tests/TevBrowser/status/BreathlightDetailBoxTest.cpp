#include "BreathlightDetailBox.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The title is a button's text, so reading the title and clicking to ask use the same widget.
QPushButton *titleButton(BreathlightDetailBox &box)
{
    return box.findChild<QPushButton *>("pushButton_errTitle");
}

QString widgetMainStyle(BreathlightDetailBox &box)
{
    return box.findChild<QWidget *>("widget_main")->styleSheet();
}

// A new box starts with the same picture that setArrowDirection(false) sets, and with a general
// text until a detail arrives.
TEST(BreathlightDetailBoxTest, FormAndWindowFlags)
{
    BreathlightDetailBox box(BreathlightScanner, nullptr);
    EXPECT_EQ(int(box.windowFlags()), 0xC809);
    EXPECT_TRUE(box.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(box.size(), QSize(373, 247));
    EXPECT_EQ(box.findChild<QWidget *>("widget_error")->toolTip(), QStringLiteral("有问题就上Halvi"));
    EXPECT_EQ(box.findChild<QTextBrowser *>("textBrowser_errInfo")->toPlainText(),
              QStringLiteral("设备异常\n"));
    EXPECT_EQ(widgetMainStyle(box),
              "border-image: url(:/browser/resources/sketch/header/breathlight_error_detail_rotate.png);");
    EXPECT_FALSE(box.isVisible());
}

// A role outside 100 to 104 is ignored altogether: in the constructor the form's own title stays,
// and later, as with 7 here, both the earlier title and role() stay.
TEST(BreathlightDetailBoxTest, RoleSetsTheTitle)
{
    const struct
    {
        int role;
        QString title;
    } cases[] = {
        {100, QStringLiteral("视频连接异常")}, {101, QStringLiteral("打印异常")},
        {102, QStringLiteral("语音异常")},     {103, QStringLiteral("电子秤异常")},
        {104, QStringLiteral("扫描仪异常")},
        // Outside 100..104 the form's title stays.
        {99, QStringLiteral("扫描仪连接异常")}, {105, QStringLiteral("扫描仪连接异常")},
    };
    for (const auto &c : cases) {
        BreathlightDetailBox box(BreathlightRole(c.role), nullptr);
        EXPECT_EQ(titleButton(box)->text(), c.title) << c.role;
    }
    BreathlightDetailBox box(BreathlightPrinter, nullptr);
    box.setLightRole(BreathlightRole(7));
    EXPECT_EQ(titleButton(box)->text(), QStringLiteral("打印异常"));
    EXPECT_EQ(box.role(), BreathlightPrinter);
    box.setLightRole(BreathlightVideo);
    EXPECT_EQ(titleButton(box)->text(), QStringLiteral("视频连接异常"));
}

// Showing a normal box does nothing. Both show() and setVisible(true) are tried, since
// QWidget::show() itself goes through setVisible(); hiding works as usual.
TEST(BreathlightDetailBoxTest, ShowsOnlyWhileAbnormal)
{
    BreathlightDetailBox box(BreathlightVideo, nullptr);
    box.show();
    EXPECT_FALSE(box.isVisible());
    box.setAbnormal(true);
    EXPECT_TRUE(box.isAbnormal());
    box.show();
    EXPECT_TRUE(box.isVisible());
    box.setVisible(false);
    EXPECT_FALSE(box.isVisible());
    box.setAbnormal(false);
    box.setVisible(true);
    EXPECT_FALSE(box.isVisible());
}

// The picture without "rotate" is for a box right of the panel, the rotated one for a box on its
// left.
TEST(BreathlightDetailBoxTest, ArrowSide)
{
    BreathlightDetailBox box(BreathlightVideo, nullptr);
    box.setArrowDirection(true);
    EXPECT_EQ(widgetMainStyle(box),
              "border-image: url(:/browser/resources/sketch/header/breathlight_error_detail.png);");
    box.setArrowDirection(false);
    EXPECT_EQ(widgetMainStyle(box),
              "border-image: url(:/browser/resources/sketch/header/breathlight_error_detail_rotate.png);");
}

// Pixels whose opacity differs between the painted bubble and one of the two drawings, in the
// strips along the left and right edges where the arrows are and no child widget paints.
int pixelsUnlike(const QImage &painted, const char *drawing)
{
    const QImage image = QImage(QString::fromLatin1(drawing)).convertToFormat(QImage::Format_ARGB32);
    if (image.width() > painted.width())
        return -1;
    const int strip = 16;
    int unlike = 0;
    for (int y = 0; y < std::min(image.height(), painted.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (x >= strip && x < image.width() - strip)
                continue;
            unlike += std::abs(qAlpha(image.pixel(x, y)) - qAlpha(painted.pixel(x, y))) > 64;
        }
    }
    return unlike;
}

TEST(BreathlightDetailBoxTest, ArrowSideIsPainted)
{
    const char left[] = ":/browser/resources/sketch/header/breathlight_error_detail.png";
    const char right[] = ":/browser/resources/sketch/header/breathlight_error_detail_rotate.png";
    // Set before the first show, while shown, and back: the painted bubble follows every call.
    BreathlightDetailBox box(BreathlightVideo, nullptr);
    box.setAbnormal(true);
    int step = 0;
    for (bool arrowOnLeft : {true, false, true, true, false}) {
        box.setArrowDirection(arrowOnLeft);
        if (step++ % 2 == 0) {
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        }
        // The window is translucent: what its bubble does not cover stays transparent.
        const QImage painted = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const int unlikeLeft = pixelsUnlike(painted, left);
        const int unlikeRight = pixelsUnlike(painted, right);
        ASSERT_GE(unlikeLeft, 0);
        ASSERT_GE(unlikeRight, 0);
        // The drawings differ in a few thousand pixels along their edges and arrows.
        EXPECT_LT(arrowOnLeft ? unlikeLeft : unlikeRight, 50)
            << "step " << step << ", arrow on the left " << arrowOnLeft;
        EXPECT_GT(arrowOnLeft ? unlikeRight : unlikeLeft, 500)
            << "step " << step << ", arrow on the left " << arrowOnLeft;
        if (step % 2 == 0)
            box.hide();
    }
}

// The detail must come back unchanged, tags and "&amp;" included; setErrorInfo() sets the title
// along with the detail.
TEST(BreathlightDetailBoxTest, DetailIsPlainText)
{
    BreathlightDetailBox box(BreathlightPrinter, nullptr);
    const QString detail = QStringLiteral("<b>Printing failed</b>\n<img src=\"x\"> &amp;");
    box.setErrorDetail(detail);
    EXPECT_EQ(box.findChild<QTextBrowser *>("textBrowser_errInfo")->toPlainText(), detail);
    box.setErrorInfo("T", "a\nb");
    EXPECT_EQ(titleButton(box)->text(), QStringLiteral("T"));
    EXPECT_EQ(box.findChild<QTextBrowser *>("textBrowser_errInfo")->toPlainText(), QStringLiteral("a\nb"));
}

// Both buttons ask the same question. The parent is made anew for each button because the click
// hides it.
TEST(BreathlightDetailBoxTest, AskingHidesBoxAndParentAndEmitsTheDetailOnce)
{
    for (const char *button : {"pushButton_errTitle", "pushButton_errIcon"}) {
        QWidget parent;
        parent.show();
        // Owned by the parent, which deletes it at the end of the pass; the spy, declared later,
        // is gone by then.
        auto *box = new BreathlightDetailBox(BreathlightScale, &parent);
        box->setErrorDetail("line 1\nline 2");
        box->setAbnormal(true);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QSignalSpy spy(box, SIGNAL(meetQuestion(QString)));
        QTest::mouseClick(box->findChild<QPushButton *>(button), Qt::LeftButton);
        ASSERT_EQ(spy.count(), 1) << button;
        EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("line 1\nline 2"));
        EXPECT_FALSE(box->isVisible());
        EXPECT_FALSE(parent.isVisible());
    }
}

// The filter reacts only to a deactivation of the box itself. Another event, or the same event for
// a child such as the title button, returns false and leaves the box open.
TEST(BreathlightDetailBoxTest, DeactivationHidesWithoutAsking)
{
    BreathlightDetailBox box(BreathlightSpeech, nullptr);
    box.setAbnormal(true);
    box.show();
    QSignalSpy spy(&box, SIGNAL(meetQuestion(QString)));
    QEvent other(QEvent::WindowActivate);
    EXPECT_FALSE(box.eventFilter(&box, &other));
    QEvent deactivate(QEvent::WindowDeactivate);
    EXPECT_FALSE(box.eventFilter(titleButton(box), &deactivate));
    EXPECT_TRUE(box.isVisible());
    QApplication::sendEvent(&box, &deactivate);
    EXPECT_FALSE(box.isVisible());
    // Hiding by deactivation must not count as a question, or each click elsewhere would send one.
    EXPECT_EQ(spy.count(), 0);
}

} // namespace
