// Main of the status test programs. Per-user data goes to a temporary home.
#include "../BrowserTestMain.h"
#include "TestUserDataDir.h"

int main(int argc, char **argv)
{
    tevtest::TestUserDataDir userData;
    return tevtest::runBrowserTests(argc, argv);
}
