/*
 * Shows the window once and checks its fixed look, the order of its three title rows, and that
 * clicks leave the titles alone while typed text survives hiding and showing.
 */
#include "PFavoritesWindow.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(PFavoritesWindow, FixedPictureThatKeepsTypedTitles)
{
    PFavoritesWindow window(nullptr);
    EXPECT_EQ(int(window.windowFlags()), 0xC80B);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_DOUBLE_EQ(window.windowOpacity(), 1.0);
    EXPECT_EQ(window.size(), QSize(195, 195));
    EXPECT_FALSE(window.isVisible());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString dir = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!dir.isEmpty())
        window.grab().save(dir + "/PFavoritesWindow.png");

    // Top to bottom the rows read 补货, 拣选单, 出库 (the rows lie over the list).
    QList<QPair<int, QString>> rows;
    for (const char *name : { "plainTextEdit_4", "plainTextEdit_5", "plainTextEdit_6" }) {
        QPlainTextEdit *title = window.findChild<QPlainTextEdit *>(name);
        ASSERT_NE(title, nullptr);
        // Each y is mapped to the window's coordinates, so rows with different parents still
        // compare correctly.
        rows << qMakePair(title->mapTo(&window, QPoint(0, 0)).y(), title->toPlainText());
    }
    // Pairs sort by y first, which gives the order on screen; the names do not, as plainTextEdit_5
    // is the bottom row.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows[0].second, QStringLiteral("Tarsu系统-补货"));
    EXPECT_EQ(rows[1].second, QStringLiteral("Tarsu系统-拣选单..."));
    EXPECT_EQ(rows[2].second, QStringLiteral("Tarsu系统-出库"));

    // Buttons change nothing; a title takes typed text and keeps it across hiding.
    for (QPushButton *button : window.findChildren<QPushButton *>())
        QTest::mouseClick(button, Qt::LeftButton);
    QPlainTextEdit *title = window.findChild<QPlainTextEdit *>("plainTextEdit_5");
    EXPECT_EQ(title->toPlainText(), QStringLiteral("Tarsu系统-出库"));
    title->setFocus();
    // Moves to the end so that "!" is appended; typed at the start it would come before the title.
    title->moveCursor(QTextCursor::End);
    QTest::keyClicks(title, "!");
    window.hide();
    window.show();
    EXPECT_EQ(title->toPlainText(), QStringLiteral("Tarsu系统-出库!"));
    EXPECT_EQ(window.findChildren<QPlainTextEdit *>().size(), 3);
}
