/*
 * Builds the main window on its own and checks its object name, start size and minimum size.
 */
#include "MainWindowBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>

TEST(MainWindowBrowserFrame, BuildsWithItsFormAndShows)
{
    MainWindowBrowser window;
    window.show();
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindowBrowser"));
    EXPECT_EQ(window.size(), QSize(1270, 777));
    EXPECT_EQ(window.minimumSize(), QSize(780, 400));
}
