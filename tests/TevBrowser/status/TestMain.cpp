// Main of the status test programs. Per-user data goes to a temporary home; the forms' font is
// mapped as at start-up, so that the windows show as in the program.
#include "../BrowserTestMain.h"
#include "TestUserDataDir.h"

#include <QFont>

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
    return tevtest::runBrowserTests(argc, argv);
}
