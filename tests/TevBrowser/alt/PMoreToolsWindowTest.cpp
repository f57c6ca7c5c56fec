/*
 * Drives the more-tools menu through real mouse clicks and checks what it reports through its two
 * signals. Each test gets a fresh fixture, which shows the menu and records both signals in spies
 * from the start. Tests find buttons by object name, click them, then compare the recorded
 * arguments with the percentage label. Recorded signals pile up within a test, so counts are exact
 * only after the spy is emptied.
 */
#include "PMoreToolsWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PMoreToolsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        menu.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }
    void click(const char *name)
    {
        QPushButton *button = menu.findChild<QPushButton *>(QString::fromLatin1(name));
        // A missing button ends only this helper, not the calling test, so the message carries the
        // button's name.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString percent() const { return menu.findChild<QLabel *>("label_zoomPercent")->text(); }

    PMoreToolsWindow menu{ nullptr };
    // The spies connect to menu as they are built, so they must be declared after it.
    QSignalSpy items{ &menu, SIGNAL(menuItemClicked(QString)) };
    QSignalSpy zooms{ &menu, SIGNAL(menuItemZoom(double)) };
};

} // namespace

TEST_F(PMoreToolsWindowTest, ToolWindowWithItsTexts)
{
    // The whole value is compared, so one flag gained or lost fails the test.
    EXPECT_EQ(int(menu.windowFlags()), 0xC80B);
    EXPECT_TRUE(menu.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_DOUBLE_EQ(menu.windowOpacity(), 1.0);
    EXPECT_EQ(menu.size(), QSize(207, 266));
    EXPECT_EQ(percent(), "100%");
    // The object names run against the effect: zoomin shows the dash and lowers the factor,
    // zoomout shows the plus and raises it.
    EXPECT_EQ(menu.findChild<QPushButton *>("pushButton_zoomin")->text(), QString(QChar(0x2014)));
    EXPECT_EQ(menu.findChild<QPushButton *>("pushButton_zoomout")->text(), "+");
    const QString dir = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!dir.isEmpty())
        menu.grab().save(dir + "/PMoreToolsWindow.png");
}

TEST_F(PMoreToolsWindowTest, ItemsAreReportedByName)
{
    const QList<QPair<const char *, const char *>> table = {
        { "pushButton_devTool", "DevTool" },       { "pushButton_clearCookies", "ClearCookies" },
        { "pushButton_FAQhelp", "FAQhelp" },       { "pushButton_manual", "Manual" },
        { "pushButton_deviceTest", "DeviceTest" }, { "pushButton_videoRepair", "VideoRepair" },
    };
    for (const auto &row : table) {
        click(row.first);
        ASSERT_EQ(items.size(), 1) << row.first;
        // takeFirst() empties the spy again, so the next row can also expect exactly one signal.
        EXPECT_EQ(items.takeFirst().at(0).toString(), row.second);
    }
    // The icon buttons lead nowhere, and clicking keeps the menu as it is.
    for (const char *icon : { "pushButton_printer", "pushButton_printer_2", "pushButton_printer_4",
                              "pushButton_printer_3", "pushButton_printer_5",
                              "pushButton_printer_6", "pushButton_printer_7" })
        click(icon);
    EXPECT_TRUE(items.isEmpty());
    EXPECT_TRUE(zooms.isEmpty());
    EXPECT_TRUE(menu.isVisible());
}

TEST_F(PMoreToolsWindowTest, ZoomStepsBetweenTheLimits)
{
    for (int i = 1; i <= 16; ++i) {
        click("pushButton_zoomout");
        ASSERT_EQ(zooms.size(), i);
        EXPECT_DOUBLE_EQ(zooms.last().at(0).toDouble(), 1.0 + 0.25 * i);
    }
    EXPECT_EQ(percent(), "500%");
    // Quarter steps are exact in binary, so plain equality holds: 1.0 + 16 * 0.25 = 5.0.
    EXPECT_EQ(zooms.last().at(0).toDouble(), 5.0);
    click("pushButton_zoomout");
    EXPECT_EQ(zooms.size(), 16) << "a 17th + emits nothing";
    EXPECT_EQ(percent(), "500%");

    click("pushButton_zoomReset");
    EXPECT_EQ(zooms.last().at(0).toDouble(), 1.0);
    zooms.clear();
    for (double expected : { 0.75, 0.5, 0.25 }) {
        click("pushButton_zoomin");
        EXPECT_EQ(zooms.last().at(0).toDouble(), expected);
    }
    EXPECT_EQ(percent(), "25%");
    click("pushButton_zoomin");
    EXPECT_EQ(zooms.size(), 3) << "a 4th - emits nothing";

    // One step up from 0.25 must give 0.5, which shows that the refused step left the factor
    // alone.
    click("pushButton_zoomout");
    EXPECT_EQ(percent(), "50%");
    click("pushButton_zoomReset");
    zooms.clear();
    click("pushButton_zoomReset");
    ASSERT_EQ(zooms.size(), 1) << "Reset at 1.0 still emits";
    EXPECT_EQ(zooms.last().at(0).toDouble(), 1.0);
    EXPECT_EQ(percent(), "100%");
}

TEST_F(PMoreToolsWindowTest, FactorSurvivesHiding)
{
    click("pushButton_zoomout");
    menu.hide();
    menu.show();
    // 1.25 before hiding plus one step gives 1.5; a factor reset by hide or show would give 1.25.
    click("pushButton_zoomout");
    EXPECT_EQ(zooms.last().at(0).toDouble(), 1.5);
    EXPECT_EQ(percent(), "150%");
}
