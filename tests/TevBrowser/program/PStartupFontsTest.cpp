// The forms' fixed widths hold their English texts once the program's fonts are set up.
#include "PMoreToolsWindow.h"
#include "PStartup.h"

#include <QFontDatabase>
#include <QPushButton>

#include <gtest/gtest.h>

// Sets up the program's font substitutions, then shows the More Tools window and checks that each
// listed button is at least as wide as its size hint, which is the room its text needs in the font
// really in use.
TEST(PStartupFonts, MoreToolsItemsFitTheirButtons)
{
    if (!QFontDatabase().hasFamily(QStringLiteral("WenQuanYi Micro Hei")))
        GTEST_SKIP() << "fonts-wqy-microhei is not installed";
    PStartup::substituteFonts();
    PMoreToolsWindow menu(nullptr);
    menu.show();
    for (const char *name : {"pushButton_devTool", "pushButton_clearCookies", "pushButton_FAQhelp",
                             "pushButton_manual", "pushButton_deviceTest",
                             "pushButton_videoRepair", "pushButton_zoomReset"}) {
        const QPushButton *button = menu.findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LE(button->sizeHint().width(), button->width())
            << name << ": \"" << button->text().toStdString() << "\" in "
            << button->fontInfo().family().toStdString();
    }
    // With TEV_SHOT_DIR set, a picture of the window is kept there to look at; it decides nothing
    // about the result.
    const QString dir = qEnvironmentVariable("TEV_SHOT_DIR");
    if (!dir.isEmpty())
        menu.grab().save(dir + "/PMoreToolsWindow-startup.png");
}
