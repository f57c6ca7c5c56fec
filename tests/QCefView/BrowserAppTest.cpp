// The browser process's application object, without a running engine.
#include "CCefManager.h"
#include "QCefViewBrowserApp.h"

#include "include/cef_command_line.h"

#include <gtest/gtest.h>

namespace {

QString str(const CefString &text)
{
    return text.toQString();
}

} // namespace

TEST(QCefViewBrowserApp, AppendsItsSixSwitchesWithoutValuesInOrder)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    // The line already carries a switch with a value, to show that the app appends after existing
    // switches and leaves them in place.
    commandLine->InitFromString("/opt/tev/TevBrowser --lang=ru-RU");
    // The process type is not looked at.
    app->OnBeforeCommandLineProcessing("renderer", commandLine);

    QStringList switches;
    for (const auto &entry : commandLine->OrderedSwitches()) {
        switches.append(str(entry.first));
        // Only "lang" came with a value (ru-RU); the appended switches must have none.
        EXPECT_TRUE(entry.first == "lang" || entry.second.empty())
            << str(entry.first).toStdString();
    }
    EXPECT_EQ(switches,
              (QStringList{ "lang", "disable-spell-checking", "disable-extensions",
                            "disable-pdf-extension", "enable-direct-write",
                            "allow-file-access-from-files", "no-proxy-server" }));
}

TEST(QCefViewBrowserApp, IsItsOwnBrowserProcessHandlerOnly)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // The cast yields the address of the handler base within the app, so equal pointers mean that
    // the app returned itself and not a separate object.
    EXPECT_EQ(app->GetBrowserProcessHandler().get(),
              static_cast<CefBrowserProcessHandler *>(app.get()));
    // A null handler tells the engine to use its default behaviour.
    EXPECT_FALSE(app->GetRenderProcessHandler());
    EXPECT_FALSE(app->GetResourceBundleHandler());
}

// Before the engine runs there are no cookies to delete and nothing breaks.
TEST(QCefViewBrowserApp, DeletingCookiesWithoutEngineDoesNothing)
{
    CefRefPtr<QCefViewBrowserApp> app = new QCefViewBrowserApp();
    // Both routes are tried: the app directly, then the manager, which holds no browser app at
    // this point.
    app->DeleteCookies();
    CCefManager::getInstance()->DeleteCookies();
    EXPECT_FALSE(CCefManager::getInstance()->browserApp());
}
