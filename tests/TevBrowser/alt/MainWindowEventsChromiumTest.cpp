// The alternative main window's page events on the real engine: addresses and titles of page
// tabs (not of the home tab), pop-ups, full screen and keys, the console-message file, the mini
// login without its view, the user name from the user-info resource, the bell and the assistant.
#include "MainWindowTestSupport.h"

#include "FileModes.h"
#include "PBrowserTabItemX.h"
#include "PInstallSites.h"

#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTextCodec>

using namespace alttest;
using Access = MainWindowTestAccess;
using tevtest::TestHttpReply;

namespace {

// Adds a local web server to the window fixture, so that the real engine loads pages whose titles
// the tests can predict.
class MainWindowEvents : public MainWindowFixture
{
protected:
    // The base fixture is set up first. If the server does not start, the fatal failure in SetUp
    // keeps the test body from running.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(pages.start());
        // Every path gets a page titled after itself: "/first" answers with the title
        // "title/first". A tab's text therefore tells which page it has loaded.
        pages.setHandler([](const tevtest::TestHttpRequest &request) {
            return TestHttpReply::html("<html><title>title" + request.path
                                       + "</title><body>x</body></html>");
        });
    }
    // Valid only after build(), as it goes through window. An unknown name gives null without
    // failing the test.
    QWidget *widget(const char *name) { return window->findChild<QWidget *>(QLatin1String(name)); }

    tevtest::TestHttpServer pages;
};

TEST_F(MainWindowEvents, PageTabsFollowTheirPagesTheHomeTabDoesNot)
{
    build();
    MainWindow &w = *window;
    PBrowserTabItemX *home = Access::tabs(w).first();
    // A copy, because the tab object stays the same and its url member is what might change.
    const QString homeUrl = home->url;
    w.addBrowser(pages.url("/first"), PBrowserTabItemX::PageTab, QStringLiteral("given"), true);
    w.addBrowser(pages.url("/fixed"), PBrowserTabItemX::FunctionTab, QStringLiteral("Fixed"), false);
    // New tabs are appended behind the home tab at index 0, in the order of the two calls.
    PBrowserTabItemX *page = Access::tabs(w).at(1);
    PBrowserTabItemX *function = Access::tabs(w).at(2);
    // The tab starts as "given" and takes the page's title once it has loaded. The long limit
    // leaves room for the engine to start.
    ASSERT_TRUE(tevtest::waitUntil([&] { return page->text() == QLatin1String("title/first"); }, 30000))
        << page->text().toStdString();
    EXPECT_EQ(page->url, pages.url("/first"));
    // That something does not happen cannot be waited for, so half a second is given for a late
    // "title/fixed" to arrive before the text is checked.
    tevtest::spinFor(500);
    EXPECT_EQ(function->text(), QStringLiteral("Fixed"));
    EXPECT_EQ(home->url, homeUrl);
    EXPECT_EQ(home->text(), PBrowserTabItemX::defaultTitle(PBrowserTabItemX::HomeTab));

    // A blank title and a developer-tools address leave the tab as it is.
    PTevCefView *view = Access::view(w, page);
    // The view's signals are emitted by hand, which tests the window's reaction without needing a
    // page that has such a title or address.
    emit view->titleChanged(QStringLiteral("about:blank"));
    EXPECT_EQ(page->text(), QStringLiteral("title/first"));
    // The pages loaded above may have logged cookie reads already, so the count is taken first and
    // compared, and not expected to be zero.
    const int cookieReads = LogLines::containing(QStringLiteral("onGetAllCookie:")).size();
    emit view->addressChanged(QStringLiteral("chrome-devtools://devtools/x"));
    EXPECT_EQ(page->url, pages.url("/first"));
    tevtest::spinFor(300);
    EXPECT_EQ(LogLines::containing(QStringLiteral("onGetAllCookie:")).size(), cookieReads);

    // A page's title is shown as text, never as markup.
    emit view->titleChanged(QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(page->text(), QStringLiteral("<b>bold</b>"));
    // text() returns the same string whether or not QLabel renders it as markup, so the format has
    // to be checked too. With QLabel's default, AutoText, this string would be drawn as bold.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() == QLatin1String("<b>bold</b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST_F(MainWindowEvents, PopupsOpenActivePageTabs)
{
    build();
    MainWindow &w = *window;
    const int tabs = Access::tabs(w).size();
    // An empty address opens no tab, even when a name comes with it.
    w.onBeforePopup(QString(), QStringLiteral("ignored"));
    EXPECT_EQ(Access::tabs(w).size(), tabs);
    w.onBeforePopup(pages.url("/popup"), QStringLiteral("frame"));
    ASSERT_EQ(Access::tabs(w).size(), tabs + 1);
    PBrowserTabItemX *tab = Access::tabs(w).last();
    EXPECT_EQ(tab->type, PBrowserTabItemX::PageTab);
    EXPECT_EQ(Access::currentTab(w), tab);
    // One line for two calls: the popup with the empty address has logged none.
    EXPECT_EQ(LogLines::containing(QStringLiteral("add new tab page:")).size(), 1);
    // Without a name the tab gets the default page title. This is read at once, before the engine
    // can deliver the page's own "title/untitled".
    w.onBeforePopup(pages.url("/untitled"), QString());
    EXPECT_EQ(Access::tabs(w).last()->text(),
              PBrowserTabItemX::defaultTitle(PBrowserTabItemX::PageTab));
}

// Esc and F11 and the pages' full-screen requests; the header stays visible throughout.
TEST_F(MainWindowEvents, FullScreenAndKeys)
{
    build();
    MainWindow &w = *window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Just the release is sent, which is what the window acts on. It goes straight to the window,
    // so keyboard focus plays no part.
    auto key = [&](int code) {
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &release);
    };
    // The window system may apply a change of state later than the call that asked for it, so the
    // state is polled for up to 3 seconds. The result tells whether it was reached.
    auto settle = [&](bool fullScreen) {
        return tevtest::waitUntil([&] { return w.isFullScreen() == fullScreen; }, 3000);
    };
    key(Qt::Key_Escape);
    EXPECT_FALSE(w.isFullScreen()) << "Esc outside full screen only passes the key on";
    key(Qt::Key_F11);
    ASSERT_TRUE(settle(true));
    EXPECT_TRUE(widget("widget_header")->isVisible());
    EXPECT_TRUE(widget("widget_TabHeaderDocker")->isVisible());
    key(Qt::Key_F11);
    ASSERT_TRUE(settle(false));
    w.onFullscreenModeChange(true);
    ASSERT_TRUE(settle(true));
    // This slot takes raw key codes instead of Qt::Key values: 27 leaves full screen as Esc does,
    // and 122 enters it as F11 does.
    w.onCefKeyEvent(27);
    ASSERT_TRUE(settle(false));
    w.onCefKeyEvent(122);
    ASSERT_TRUE(settle(true));
    // Shown while in full screen, so that the check after Esc proves that leaving hides it.
    Access::toolWindows(w)[0]->show();
    key(Qt::Key_Escape);
    ASSERT_TRUE(settle(false));
    EXPECT_FALSE(Access::toolWindows(w)[0]->isVisible());
    EXPECT_TRUE(widget("widget_header")->isVisible());
    // A page's request to leave full screen when the window is already out of it changes nothing.
    w.onFullscreenModeChange(false);
    EXPECT_FALSE(w.isFullScreen());
    // The same key is logged under two names, depending on whether it came as a Qt event or from
    // the engine, so all four lines are expected.
    for (const char *line : { "KEY_ESC", "KEY_F11", "CEF_ESC", "CEF_F11" })
        EXPECT_FALSE(LogLines::containing(QLatin1String(line)).isEmpty()) << line;
}

// One line per console message in "log.txt" of the working folder, appended, in GB18030; the
// file is the user's alone whatever the umask.
TEST_F(MainWindowEvents, ConsoleMessagesGoToLogTxt)
{
    build();
    QFile::remove(QStringLiteral("log.txt"));
    {
        const tevtest::ScopedUmask umask(022);
        window->onConsoleMessage(QStringLiteral("m"), QStringLiteral("s"), 7);
    }
    EXPECT_EQ(tevtest::modeOf(QStringLiteral("log.txt")), 0600);
    window->onConsoleMessage(QStringLiteral("消息"), QStringLiteral("页面.js"), 12);
    QFile file(QStringLiteral("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString text = QTextCodec::codecForName("GB18030")->toUnicode(bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 3) << text.toStdString();
    EXPECT_TRUE(lines[2].isEmpty());
    const QRegularExpression form(QStringLiteral(
        R"(^\(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \S+\) (\d+) (\S+) (\S+)$)"));
    const QRegularExpressionMatch first = form.match(lines[0]);
    ASSERT_TRUE(first.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(first.captured(1), QStringLiteral("7"));
    EXPECT_EQ(first.captured(2), QStringLiteral("s"));
    EXPECT_EQ(first.captured(3), QStringLiteral("m"));
    const QRegularExpressionMatch second = form.match(lines[1]);
    ASSERT_TRUE(second.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(second.captured(3), QStringLiteral("消息"));
    EXPECT_TRUE(bytes.contains(QTextCodec::codecForName("GB18030")->fromUnicode(QStringLiteral("消息"))));
    EXPECT_FALSE(bytes.contains(QStringLiteral("消息").toUtf8()));
}

// No mini-login view exists: its slots keep their other effects and never touch a view.
TEST_F(MainWindowEvents, MiniLoginWithoutItsView)
{
    // Set before build() so that the window works with these hosts, and kept for the whole test by
    // the guards' scope. Both names lead to the same local server.
    tevtest::ScopedEnv warehouse("TEV_HOSTS_WAREHOUSE", pages.baseUrl().toUtf8());
    tevtest::ScopedEnv sg("TEV_HOSTS_WAREHOUSESINGAPORE", pages.baseUrl().toUtf8());
    build();
    MainWindow &w = *window;
    auto *central = w.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_centralRegion"));
    auto *account = w.findChild<QCheckBox *>(QStringLiteral("checkBox_WMSAccount"));
    QWidget *pageMain = widget("page_main");

    // The box switches between two buttons that are never enabled together here: unchecked leaves
    // Lumb enabled, checked leaves WMS enabled.
    account->setChecked(false);
    EXPECT_FALSE(widget("pushButton_WMS")->isEnabled());
    EXPECT_TRUE(widget("pushButton_Lumb")->isEnabled());
    account->setChecked(true);
    EXPECT_TRUE(widget("pushButton_WMS")->isEnabled());
    EXPECT_FALSE(widget("pushButton_Lumb")->isEnabled());
    EXPECT_EQ(central->currentWidget(), pageMain) << "no empty sign-in page is shown";
    // Called directly and not through a signal, so sender() is null inside the slot, which has to
    // cope with that.
    w.onWMSDomainCheckChanged(); // no sender
    w.contextMenuRequest(QPoint());
    // Nobody picks an entry, so the menus are hidden by hand; an open popup would keep taking the
    // input.
    for (QMenu *menu : w.findChildren<QMenu *>())
        menu->hide();
    w.onLogoMenuQuitClick();
    EXPECT_TRUE(Access::tabs(w).isEmpty()) << "sign-out closes every tab";
    EXPECT_EQ(central->currentWidget(), pageMain);

    // A finished mini login (landing marker: the portal host) opens the home and manual tabs.
    Records::clear();
    // The host of this address is "x"; the portal host stands in the query. Finding it anywhere in
    // the address is enough for the login to count as finished.
    w.onMiniLoginWinCefAddressChanged(QStringLiteral("http://x/?to=") + portalHost());
    // Sign-out has emptied the tabs, so these two are exactly the ones the login opened. The home
    // tab stays current although the manual is there too.
    ASSERT_EQ(Access::tabs(w).size(), 2);
    EXPECT_EQ(Access::tabs(w)[0]->type, PBrowserTabItemX::HomeTab);
    EXPECT_EQ(Access::tabs(w)[0]->url, pages.url("/"));
    EXPECT_EQ(Access::tabs(w)[1]->text(), QStringLiteral("Manual"));
    EXPECT_EQ(Access::currentTab(w), Access::tabs(w)[0]);
    EXPECT_EQ(Records::withAction(QStringLiteral("login")).size(), 1);
    // The device-register page, with Singapore chosen: the Singapore portal.
    w.findChild<QRadioButton *>(QStringLiteral("radioButton_singapore"))->setChecked(true);
    w.onMiniLoginWinCefAddressChanged(QStringLiteral("http://x/pc_device_register.htm"));
    // The third tab, behind the two from the login. Both hosts are the same server in this test,
    // so the path is what identifies the portal.
    EXPECT_EQ(Access::tabs(w).at(2)->url, pages.url("/console/portal.htm"));
    const int tabs = Access::tabs(w).size();
    // An address with neither marker is an ordinary step of the login and opens nothing.
    w.onMiniLoginWinCefAddressChanged(QStringLiteral("http://x/elsewhere"));
    EXPECT_EQ(Access::tabs(w).size(), tabs);
}

// The user name from the user-info resource's nodes, shown as plain text.
TEST_F(MainWindowEvents, UserNameFromTheUserInfoResource)
{
    // Set before the address is asked for, since userInfoUrl() is read under this host.
    tevtest::ScopedEnv info("TEV_HOSTS_USERINFO", "info.example.test");
    build();
    MainWindow &w = *window;
    auto *label = w.findChild<QLabel *>(QStringLiteral("labelUserName"));
    const QString url = PInstallSites::userInfoUrl();
    // The slot is given the resource as an HTML page, so the JSON is placed as text inside a body.
    auto page = [](const QString &nodes) {
        return QStringLiteral("<html><body>%1</body></html>").arg(nodes);
    };
    // The name is escaped as it would be inside HTML. Decoded once, "&lt;i&gt;Li&lt;/i&gt;"
    // becomes "<i>Li</i>", which the label then shows with its tags as plain characters.
    const QString good = QStringLiteral("{\"success\":true,\"data\":{\"userName\":\"&lt;i&gt;Li&lt;/i&gt;\"}}");
    // Valid content from another host comes first, while the label is still empty, so that a name
    // wrongly taken from it would be seen.
    w.onMiniLoginWinCefResponsed(QStringLiteral("https://other.example.test/scada/resource/user/info"),
                                 QString(), page(good));
    EXPECT_EQ(label->text(), QString());
    w.onMiniLoginWinCefResponsed(url, QString(), page(good));
    EXPECT_EQ(label->text(), QStringLiteral("<i>Li</i>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // Content that cannot be parsed is logged and the name shown before stays.
    w.onMiniLoginWinCefResponsed(url, QString(), page(QStringLiteral("not json")));
    EXPECT_EQ(label->text(), QStringLiteral("<i>Li</i>"));
    EXPECT_EQ(LogLines::containing(QStringLiteral("user info parse failed:")).size(), 1);
    w.onMiniLoginWinCefResponsed(url, QString(), page(QStringLiteral("{\"success\":true}")));
    // The log may hold the quotes with or without backslashes. Both spellings are counted, and
    // together they have to make one line.
    EXPECT_EQ(LogLines::containing(QStringLiteral("no \\\"data\\\" json object exists.")).size()
                  + LogLines::containing(QStringLiteral("no \"data\" json object exists.")).size(),
              1);
    w.onMiniLoginWinCefResponsed(url, QString(), QStringLiteral("<html><body></body></html>"));
    EXPECT_EQ(LogLines::containing(QStringLiteral("no P node")).size(), 1);
}

// The bell's message window under the bell, the assistant with its screenshot; both made once.
TEST_F(MainWindowEvents, BellAndAssistant)
{
    build();
    MainWindow &w = *window;
    // Different values for x and y, so that a mix-up of the two would not go unnoticed in the
    // position check.
    w.move(200, 100);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QWidget *bell = widget("msgBell");
    // The bell is hidden at construction and has to be visible to take a click.
    bell->show();
    QTest::mouseClick(static_cast<QPushButton *>(bell), Qt::LeftButton);
    QWidget *messages = Access::messageWindow(w);
    ASSERT_NE(messages, nullptr);
    EXPECT_TRUE(messages->isVisible());
    // Each pos() is relative to the widget's parent, so adding header, container and bell leads to
    // the bell's corner. The message window's right edge meets the bell's left edge: with the bell
    // at x 1000 and a width of 300 it starts at 700. Its top lies at the bell's lower edge.
    const QPoint expected(w.pos().x() + widget("widget_header")->pos().x()
                              + widget("widget_ToolContainer")->pos().x() + bell->pos().x()
                              - messages->width(),
                          w.pos().y() + widget("widget_header")->pos().y()
                              + widget("widget_ToolContainer")->pos().y() + bell->pos().y()
                              + bell->height());
    EXPECT_EQ(messages->pos(), expected);
    QTest::mouseClick(static_cast<QPushButton *>(bell), Qt::LeftButton);
    EXPECT_EQ(Access::messageWindow(w), messages);

    const QString snapshot = QStandardPaths::writableLocation(QStandardPaths::DataLocation)
        + QStringLiteral("/snapshot.png");
    // Removed first, so that the file found after the click was written by it.
    QFile::remove(snapshot);
    QWidget *pemmo = widget("pemmoPushButton");
    pemmo->show();
    QTest::mouseClick(static_cast<QPushButton *>(pemmo), Qt::LeftButton);
    QWidget *assistant = Access::halviDialog(w);
    ASSERT_NE(assistant, nullptr);
    EXPECT_TRUE(assistant->isVisible());
    EXPECT_TRUE(QFile::exists(snapshot));
    // The mask keeps the read bits of group and others; zero means neither may read the picture,
    // whatever the owner's rights are.
    EXPECT_EQ(QFile::permissions(snapshot) & (QFile::ReadOther | QFile::ReadGroup), 0);
    // Hiding the float windows leaves the assistant alone.
    w.hideAllFloatWindow();
    EXPECT_FALSE(messages->isVisible());
    EXPECT_TRUE(assistant->isVisible());
    // Hidden by hand, because hideAllFloatWindow leaves it open and it would still be on the
    // screen when the test ends.
    assistant->hide();
}

} // namespace
