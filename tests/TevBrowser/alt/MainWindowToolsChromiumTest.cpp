// The alternative main window's toolbar on the real engine: the status lights over the shared
// code tables with their own tip windows and the hide timer, the tool windows under their
// buttons, the launch tiles with their settings and defaults, the address line, zoom, cookie
// clearing, the maximise records and the tab strip.
#include "MainWindowTestSupport.h"

#include "PBrowserTabItemX.h"
#include "PDeviceStatusTable.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace alttest;
using Access = MainWindowTestAccess;
using PDeviceStatusTable::Device;
using tevtest::TestHttpReply;

namespace {

// Feeds the main window status messages, slot calls and real mouse clicks, and reads the result
// back from its widgets, its tab strip, the test-access helper and the written records. The
// fixture starts a local page server first, and each test calls build() itself, so host overrides
// and special page replies can be in place before the window exists. The hide delay of the status
// tips is a static of the window class, so it is shortened for each test and restored afterwards.
// Positions of pop-ups are recomputed from the live widgets rather than written down as fixed
// coordinates.
class MainWindowTools : public MainWindowFixture
{
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The delay is static, so it outlives this fixture: the old value is kept and put back in
        // TearDown, or later tests in the same process would run with 300 ms.
        savedHide = MainWindow::BreathLightHideMs;
        MainWindow::BreathLightHideMs = 300;
        // A fatal failure here skips the test body, but GoogleTest still calls TearDown, so the
        // saved delay is restored in that case too.
        ASSERT_TRUE(pages.start());
        // The answer is titled with its own path, so a request for /portal comes back as a page
        // titled /portal.
        pages.setHandler([](const tevtest::TestHttpRequest &request) {
            return TestHttpReply::html("<html><title>" + request.path + "</title></html>");
        });
    }
    void TearDown() override
    {
        MainWindow::BreathLightHideMs = savedHide;
        MainWindowFixture::TearDown();
    }

    // The check is non-fatal because GoogleTest's ASSERT macros need a function returning void; a
    // missing button is reported by its object name and comes back as null.
    QPushButton *button(const char *name)
    {
        auto *b = window->findChild<QPushButton *>(QLatin1String(name));
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    // Takes the first text field inside the tip as plain text with its lines split by '\n'. A null
    // tip or a tip without such a field gives an empty string.
    static QString tipText(QWidget *tip)
    {
        auto *edit = tip ? tip->findChild<QTextEdit *>() : nullptr;
        return edit ? edit->toPlainText() : QString();
    }
    // The description goes into the JSON as it is, without escaping, so it must hold no quotes or
    // backslashes. It is filled in last, so a % sign in it is not taken for a placeholder.
    // message(1, 1, "paper jam") gives {"businessType":1,"status":1,"errorDescription":"paper
    // jam"}.
    static QString message(int businessType, int status, const char *description = "")
    {
        return QStringLiteral("{\"businessType\":%1,\"status\":%2,\"errorDescription\":\"%3\"}")
            .arg(businessType)
            .arg(status)
            .arg(QLatin1String(description));
    }
    // Where a tool window goes under a header button: the window's, the containers' and the
    // button's positions, the button's centre less the offset, under its bottom edge.
    QPoint under(const char *c1, const char *c2, const char *b, int offset)
    {
        QWidget *w1 = window->findChild<QWidget *>(QLatin1String(c1));
        QWidget *w2 = window->findChild<QWidget *>(QLatin1String(c2));
        QWidget *wb = window->findChild<QWidget *>(QLatin1String(b));
        // Each pos() is relative to the parent, hence the sum. Only the two named containers are
        // added; a further widget between them and the window would not count. With a sum of x =
        // 400, a button 20 wide and offset 190, the left edge is 400 + 10 - 190 = 220.
        return QPoint(window->pos().x() + w1->pos().x() + w2->pos().x() + wb->pos().x()
                          + wb->width() / 2 - offset,
                      window->pos().y() + w1->pos().y() + w2->pos().y() + wb->pos().y()
                          + wb->height());
    }
    int functionTabs()
    {
        int n = 0;
        // The comparison adds 0 or 1. In the status tests the print-result list is the tab that
        // raises this count.
        for (PBrowserTabItemX *tab : Access::tabs(*window))
            n += tab->type == PBrowserTabItemX::FunctionTab;
        return n;
    }

    int savedHide = 0;
    tevtest::TestHttpServer pages;
};

// One row per device state, through the shared tables: icon, flag, tip text, tip shown or not,
// and the hide timer.
TEST_F(MainWindowTools, StatusLightsFollowTheCodeTables)
{
    build();
    MainWindow &w = *window;
    // The rows run in order on one window, so state carries over: the printer goes red in the
    // first row and must come back to blue and normal in the sixth, and the last row keeps the
    // gray video icon set by the third.
    const struct
    {
        int businessType, status;
        const char *description;
        Device device;
        const char *button;
        const char *icon;  // in the button's style sheet; nullptr: unchanged
        bool abnormal;
        bool tipShown;
    } rows[] = {
        { 1, 1, "paper jam", Device::Printer, "pushButton_printer", "icon_dyj_red.png", true, true },
        { 2, -2, "", Device::Scale, "pushButton_weighing", "icon_cz_red.png", true, false },
        { 5, -999, "", Device::Video, "pushButton_video", "icon_sxj_gray.png", false, false },
        { 22, -996, "", Device::Scanner, "pushButton_scanner", "icon_sm_red.png", true, true },
        { 3, -1, "", Device::Speech, "pushButton_speech", "icon_ht_blue.png", false, false },
        { 1, 0, "", Device::Printer, "pushButton_printer", "icon_dyj_blue.png", false, false },
        { 5, 12345, "", Device::Video, "pushButton_video", nullptr, false, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(row.businessType).arg(row.status).toStdString());
        // Stopped before each row, so an active timer afterwards can only have been started by
        // this row's message.
        Access::hideTimer(w)->stop();
        // Taken before the message, as a row without an icon expects exactly the same sheet
        // afterwards.
        const QString sheetBefore = button(row.button)->styleSheet();
        w.ParseStatusMessageDetail(message(row.businessType, row.status, row.description));
        if (row.icon)
            EXPECT_TRUE(button(row.button)->styleSheet().contains(QLatin1String(row.icon)))
                << button(row.button)->styleSheet().toStdString();
        else
            EXPECT_EQ(button(row.button)->styleSheet(), sheetBefore);
        EXPECT_EQ(Access::abnormal(w, row.device), row.abnormal);
        QWidget *tip = Access::tip(w, row.device);
        ASSERT_NE(tip, nullptr);
        // The expected text comes from the shared table function itself, so this checks that the
        // window hands over the right device, status and description, not the wording.
        if (row.abnormal) {
            EXPECT_EQ(tipText(tip),
                      PDeviceStatusTable::detailText(row.device, row.status,
                                                     QString::fromLatin1(row.description),
                                                     "MainWindow"));
        }
        EXPECT_EQ(tip->isVisible(), row.tipShown);
        // Tip and timer go together: a message that pops up a tip starts the timer, one that does
        // not leaves it stopped. The scale row shows that an abnormal device may still pop up
        // nothing.
        EXPECT_EQ(Access::hideTimer(w)->isActive(), row.tipShown);
        if (row.tipShown) {
            EXPECT_EQ(tip->pos(), under("widget_BrowserOpContainer", "widget_ToolList", row.button, 190));
        }
    }
    // The first printer message opened the print-result list, once.
    EXPECT_EQ(functionTabs(), 1);
}

TEST_F(MainWindowTools, RepeatedMessageChangesNothingAndTheTimerHidesTheTips)
{
    build();
    MainWindow &w = *window;
    QWidget *tip = Access::tip(w, Device::Printer);
    // Held in one variable so that the second sending is the same text to the last character.
    const QString jam = message(1, 1, "paper jam");
    w.ParseStatusMessageDetail(jam);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_TRUE(tipText(tip).startsWith(QStringLiteral("Printing failed\n")));
    // The timer's short clock: all tips hidden, the timer stopped.
    ASSERT_TRUE(tevtest::waitUntil([&] { return !tip->isVisible(); }, 3000));
    // Checked as soon as the tip is gone: the timer must not keep running and hide a tip that is
    // opened later.
    EXPECT_FALSE(Access::hideTimer(w)->isActive());

    w.ParseStatusMessageDetail(jam);
    EXPECT_FALSE(tip->isVisible()) << "a repeat shows nothing";
    EXPECT_FALSE(Access::hideTimer(w)->isActive());

    // The tip text goes to this window's own tip, whichever tip window was made last.
    std::unique_ptr<PPrintBreathLight> newer(new PPrintBreathLight(nullptr));
    // Same device and status, but another description: that is enough to make the message new, so
    // the tip is filled again.
    w.ParseStatusMessageDetail(message(1, 1, "out of paper"));
    EXPECT_TRUE(tipText(tip).contains(QStringLiteral("out of paper")));
    // The newer tip stays without the text, which it would not if the window wrote through a
    // pointer to the latest tip of its kind.
    EXPECT_FALSE(tipText(newer.get()).contains(QStringLiteral("out of paper")));

    // A text that is no JSON object changes no device.
    const QString sheet = button("pushButton_printer")->styleSheet();
    w.ParseStatusMessageDetail(QStringLiteral("not json"));
    EXPECT_EQ(button("pushButton_printer")->styleSheet(), sheet);
}

// Clicks on the status buttons: a tip only for an abnormal device, under its button; the
// printer's first click opens the print-result list even when it is normal.
TEST_F(MainWindowTools, StatusButtonsAndToolWindowsUnderTheirButtons)
{
    build();
    MainWindow &w = *window;
    // The return value tells whether a tip was shown. The printer is still normal, so it is false,
    // while the list tab opens all the same.
    EXPECT_FALSE(w.onPrintBtnClicked());
    EXPECT_EQ(functionTabs(), 1);
    EXPECT_EQ(Access::tabs(w).last()->text(), QStringLiteral("打印结果列表"));
    EXPECT_FALSE(w.onPrintBtnClicked());
    EXPECT_EQ(functionTabs(), 1) << "opened once";

    // Makes the scale abnormal through the setter instead of a message, so the click below has a
    // tip to show.
    w.setScaleBreathLight(-2, QString());
    QTest::mouseClick(button("pushButton_weighing"), Qt::LeftButton);
    QWidget *scaleTip = Access::tip(w, Device::Scale);
    ASSERT_TRUE(scaleTip->isVisible());
    EXPECT_EQ(scaleTip->pos(), under("widget_BrowserOpContainer", "widget_ToolList", "pushButton_weighing", 190));
    EXPECT_FALSE(Access::hideTimer(w)->isActive()) << "a click starts no timer";
    // The scanner is still normal, so its click brings up no tip of its own and what remains to be
    // seen is the hiding.
    QTest::mouseClick(button("pushButton_scanner"), Qt::LeftButton);
    EXPECT_FALSE(scaleTip->isVisible()) << "every click hides the tool windows first";

    // The list is used by index, so its order matters here: 8 is the window of the network button
    // and 1 is the more-tools menu.
    const QList<QWidget *> tools = Access::toolWindows(w);
    QTest::mouseClick(button("pushButton_netDiag"), Qt::LeftButton);
    EXPECT_TRUE(tools[8]->isVisible());
    EXPECT_EQ(tools[8]->pos(), under("widget_BrowserOpContainer", "widget_ToolList", "pushButton_netDiag", 445));
    QTest::mouseClick(button("pushButton_moreinfo"), Qt::LeftButton);
    EXPECT_FALSE(tools[8]->isVisible());
    EXPECT_TRUE(tools[1]->isVisible());
    // This button sits in another part of the header, so another pair of containers is summed, and
    // its window has its own offset of 180.
    EXPECT_EQ(tools[1]->pos(), under("widget_TabHeaderDocker", "widget_moreinfo", "pushButton_moreinfo", 180));
    // Only the hiding of the menu is checked here, not what the settings button opens.
    QTest::mouseClick(button("pushButton_setting"), Qt::LeftButton);
    EXPECT_FALSE(tools[1]->isVisible());
}

// The launch tiles open the page from the settings file, or the default on its host, and record
// the launch.
TEST_F(MainWindowTools, LaunchTilesUseTheSettingsOrTheirDefaults)
{
    // All the hosts point at the local server, so each default address is the server's base plus
    // the default path. The overrides are locals of the test and so hold through build() and all
    // the clicks.
    tevtest::ScopedEnv signIn("TEV_HOSTS_WAREHOUSESIGNIN", pages.baseUrl().toUtf8());
    tevtest::ScopedEnv sg("TEV_HOSTS_WAREHOUSESINGAPORE", pages.baseUrl().toUtf8());
    tevtest::ScopedEnv ru("TEV_HOSTS_WAREHOUSERUSSIA", pages.baseUrl().toUtf8());
    tevtest::ScopedEnv delivery("TEV_HOSTS_DELIVERY", pages.baseUrl().toUtf8());
    build();
    const struct
    {
        const char *tile;
        const char *key; // nullptr: fixed page
        const char *title;
        const char *defaultPath;
    } tiles[] = {
        { "pushButton_WMS", nullptr, "WMS", "/portal" },
        { "pushButton_WMS_sg", "/Main/WMSPageSG", "WMS", "/console/auth/velogin.htm" },
        { "pushButton_WMS_ru", "/Main/WMSPageRU", "WMS", "/console/auth/velogin.htm" },
        { "pushButton_Lumb", "/Main/DMSPage", "DMS", "/" },
    };
    // The pass without settings has to come first, since the second pass writes them and they
    // stay. For pushButton_Lumb the first pass expects "/" on the server, the second
    // "/set/Main/DMSPage".
    for (bool configured : { false, true }) {
        for (const auto &t : tiles) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(t.tile).arg(configured).toStdString());
            QString expected = pages.url(QLatin1String(t.defaultPath));
            // The tile with no key has nothing to configure and must open /portal in both passes.
            if (configured && t.key) {
                expected = pages.url(QStringLiteral("/set") + QLatin1String(t.key));
                writeSetting(QLatin1String(t.key), expected);
            }
            // Emptied before every click, so the one "login" record found below belongs to this
            // tile.
            Records::clear();
            QTest::mouseClick(button(t.tile), Qt::LeftButton);
            PBrowserTabItemX *tab = Access::currentTab(*window);
            ASSERT_EQ(tab, Access::tabs(*window).last());
            EXPECT_EQ(tab->type, PBrowserTabItemX::PageTab);
            EXPECT_EQ(tab->url, expected);
            EXPECT_EQ(tab->text(), QLatin1String(t.title));
            const QList<Pairs> records = Records::withAction(QStringLiteral("login"));
            ASSERT_EQ(records.size(), 1);
            // The whole record is compared, so the order of its pairs counts too. The opened
            // address travels in errorDescription although the launch is no error.
            EXPECT_EQ(records[0], (Pairs{ { "businessType", "0" }, { "action", "login" },
                                          { "status", "0" }, { "errorLevel", "TRACE" },
                                          { "errorDescription", expected } }));
        }
    }
}

TEST_F(MainWindowTools, AddressLineAddsTheSchemeCaseSensitively)
{
    build();
    auto *edit = window->findChild<QLineEdit *>(QStringLiteral("addressEdit"));
    ASSERT_NE(edit, nullptr);
    const struct
    {
        const char *typed, *opened;
    } cases[] = {
        { "example.test/a", "http://example.test/a" },
        { "https://example.test/b", "https://example.test/b" },
        { "http://example.test/c", "http://example.test/c" },
        { "HTTP://example.test/d", "http://HTTP://example.test/d" },
        { "", "http://" },
    };
    for (const auto &c : cases) {
        edit->setText(QLatin1String(c.typed));
        window->onAddressInputed();
        // Every input opens a new tab at the end of the strip and makes it current, rather than
        // reusing the tab that was shown.
        PBrowserTabItemX *tab = Access::tabs(*window).last();
        EXPECT_EQ(tab->url, QLatin1String(c.opened)) << c.typed;
        EXPECT_EQ(tab->type, PBrowserTabItemX::PageTab);
        EXPECT_EQ(Access::currentTab(*window), tab);
    }
}

// Zoom and cookie clearing act on the current page tab, never on the home tab.
TEST_F(MainWindowTools, ZoomAndClearCookiesOnTheCurrentPage)
{
    // The page writes its own zoom into its title every 50 ms, and the tab shows the title, so the
    // zoom can be read from the tab: a pixel ratio of 1.25 becomes "z125".
    pages.setReply("/zoom", TestHttpReply::html(
        "<html><head><script>setInterval(function() {"
        " document.title = 'z' + Math.round(window.devicePixelRatio * 100); }, 50);"
        "</script></head><body>zoom</body></html>"));
    TestHttpReply cookie = TestHttpReply::html("<html><title>c</title></html>");
    cookie.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("probe=1; Path=/"));
    pages.setReply("/cookie", cookie);
    build();
    MainWindow &w = *window;
    w.addBrowser(pages.url("/cookie"), PBrowserTabItemX::PageTab, QStringLiteral("c"), true);
    PBrowserTabItemX *tab = Access::currentTab(w);
    PTevCefView *view = Access::view(w, tab);
    // Connected by the signal's text, so the signature is matched only at run time and must agree
    // exactly.
    QSignalSpy cookies(view, SIGNAL(getAllCookie(QString)));
    // The cookie exists only once the page has loaded, and the answer arrives later through the
    // signal. Each round therefore asks again, lets events run for 100 ms and leaves the judging
    // to the next round.
    ASSERT_TRUE(tevtest::waitUntil([&] {
        if (cookies.isEmpty() || !cookies.last().at(0).toString().contains("probe=1")) {
            view->GetAllCookies();
            tevtest::spinFor(100);
            return false;
        }
        return true;
    }, 20000));

    // On the home tab: nothing.
    w.onBrowserTabActived(Access::tabs(w).first(), true);
    w.onMoreToolsWinItemClicked(QStringLiteral("ClearCookies"));
    // Earlier answers are dropped, so the one awaited below was received after the menu item was
    // used on the home tab.
    cookies.clear();
    view->GetAllCookies();
    ASSERT_TRUE(tevtest::waitUntil([&] { return !cookies.isEmpty(); }));
    EXPECT_TRUE(cookies.last().at(0).toString().contains("probe=1"));

    // On the page: every cookie goes.
    w.onBrowserTabActived(tab, true);
    // Shown by hand, since the item is triggered directly and the hiding could not be seen on a
    // menu that was never open.
    Access::toolWindows(w)[1]->show();
    w.onMoreToolsWinItemClicked(QStringLiteral("ClearCookies"));
    EXPECT_FALSE(Access::toolWindows(w)[1]->isVisible()) << "the menu hides after every item";
    // An answer may still list the cookie while the clearing is under way, so each round drops the
    // old answers and asks anew. An empty spy does not count as success: an answer without the
    // cookie must have come.
    ASSERT_TRUE(tevtest::waitUntil([&] {
        cookies.clear();
        view->GetAllCookies();
        tevtest::spinFor(100);
        return !cookies.isEmpty() && !cookies.last().at(0).toString().contains("probe=1");
    }, 10000));

    w.addBrowser(pages.url("/zoom"), PBrowserTabItemX::PageTab, QStringLiteral("z"), true);
    PBrowserTabItemX *zoomTab = Access::currentTab(w);
    // Sets the baseline for the steps below: the page has loaded and reports a factor of 1.
    ASSERT_TRUE(tevtest::waitUntil([&] { return zoomTab->text() == QLatin1String("z100"); }, 20000))
        << zoomTab->text().toStdString();
    // The more-tools menu's zoom step reaches the page (its "zoom out" button raises the factor).
    static_cast<PMoreToolsWindow *>(Access::toolWindows(w)[1])->onZoomOutBtnClicked();
    EXPECT_TRUE(tevtest::waitUntil([&] { return zoomTab->text() == QLatin1String("z125"); }))
        << zoomTab->text().toStdString();
    w.onMoreToolsWinZoomItem(1.5);
    EXPECT_TRUE(tevtest::waitUntil([&] { return zoomTab->text() == QLatin1String("z150"); }))
        << zoomTab->text().toStdString();
    w.onMoreToolsWinZoomItem(6.0); // outside 0.25 .. 5.0: ignored
    // Long enough for several of the page's 50 ms title updates, so a factor that was applied
    // after all would show.
    tevtest::spinFor(300);
    EXPECT_EQ(zoomTab->text(), QStringLiteral("z150"));
}

TEST_F(MainWindowTools, MoreToolsItemsOpenTheirTabs)
{
    tevtest::ScopedEnv help("TEV_HOSTS_HELPPAGES", pages.baseUrl().toUtf8());
    tevtest::ScopedEnv client("TEV_HOSTS_WEBCLIENT", pages.baseUrl().toUtf8());
    build();
    const struct
    {
        const char *item, *title, *path;
    } items[] = {
        { "FAQhelp", "FAQ-Help", "/FAQ-Help.html" },
        { "Manual", "Manual", "/Manual.html" },
        { "DeviceTest", "DeviceTest", "/qelclient/Ulm/js/deviceTest2.html" },
        { "VideoRepair", "VideoRepair", "/qelclient/Ulm/js/videoRepair.html" },
    };
    for (const auto &i : items) {
        window->onMoreToolsWinItemClicked(QLatin1String(i.item));
        PBrowserTabItemX *tab = Access::tabs(*window).last();
        EXPECT_EQ(tab->text(), QLatin1String(i.title));
        EXPECT_EQ(tab->url, pages.url(QLatin1String(i.path)));
        EXPECT_EQ(Access::currentTab(*window), tab);
    }
    // Counted after the known items. The names are matched by case, so "manual" opens nothing
    // although "Manual" does, and "DevTool" adds no tab either.
    const int tabs = Access::tabs(*window).size();
    for (const char *other : { "DevTool", "unknown", "", "manual" })
        window->onMoreToolsWinItemClicked(QLatin1String(other));
    EXPECT_EQ(Access::tabs(*window).size(), tabs);
}

// The maximise button records the state that ended and how long it lasted.
TEST_F(MainWindowTools, MaximiseButtonRecordsTheStateThatEnded)
{
    build();
    MainWindow &w = *window;
    // Gives the normal state a length that can be measured; the duration check at the end relies
    // on these 200 ms.
    tevtest::spinFor(200);
    Records::clear();
    // Taken in whole seconds, the unit of the last field of the records, whereas their duration is
    // in milliseconds.
    const qint64 clicked = QDateTime::currentSecsSinceEpoch();
    QTest::mouseClick(button("pushButton_maximize"), Qt::LeftButton);
    ASSERT_TRUE(tevtest::waitUntil([&] { return w.isMaximized(); }, 3000));
    tevtest::spinFor(300);
    QTest::mouseClick(button("pushButton_maximize"), Qt::LeftButton);
    ASSERT_TRUE(tevtest::waitUntil([&] { return !w.isMaximized(); }, 3000));
    // The click that maximises writes "windowNormal" and the click that restores writes
    // "windowMaximized", so each action appears once.
    const QList<Pairs> normal = Records::withAction(QStringLiteral("windowNormal"));
    const QList<Pairs> maximized = Records::withAction(QStringLiteral("windowMaximized"));
    ASSERT_EQ(normal.size(), 1);
    ASSERT_EQ(maximized.size(), 1);
    for (const Pairs &record : { normal[0], maximized[0] }) {
        // The fields are read by position below, so their number and order are part of what is
        // checked.
        ASSERT_EQ(record.size(), 5);
        EXPECT_EQ(record[1], qMakePair(QStringLiteral("function"), QStringLiteral("windowUI")));
        EXPECT_EQ(record[2], qMakePair(QStringLiteral("status"), QStringLiteral("0")));
        EXPECT_EQ(record[3].first, QStringLiteral("duration"));
        EXPECT_GE(record[4].second.toLongLong(), clicked);
        EXPECT_LE(record[4].second.toLongLong(), QDateTime::currentSecsSinceEpoch());
    }
    // Only lower bounds are set, because a slow machine can lengthen the states but not shorten
    // them.
    EXPECT_GE(Records::value(normal[0], QStringLiteral("duration")).toLongLong(), 200);
    EXPECT_GE(Records::value(maximized[0], QStringLiteral("duration")).toLongLong(), 300);
}

// Tabs close by the shared rule: out of the strip at once, deleted later; the first remaining
// page or home tab is selected; the relayout shrinks tabs only when the run no longer fits.
TEST_F(MainWindowTools, TabsCloseAndRelayout)
{
    build();
    MainWindow &w = *window;
    for (const char *path : { "/a", "/b" })
        w.addBrowser(pages.url(QLatin1String(path)), PBrowserTabItemX::PageTab, QLatin1String(path), true);
    QList<PBrowserTabItemX *> tabs = Access::tabs(w);
    // The home tab comes first, followed by the two pages just added.
    ASSERT_EQ(tabs.size(), 3);
    // Guarded pointers turn null when the object is destroyed, which lets the test tell a tab that
    // is merely out of the strip from one that is deleted.
    QPointer<PBrowserTabItemX> closed = tabs[2];
    QPointer<PTevCefView> closedView = Access::view(w, tabs[2]);
    ASSERT_EQ(Access::currentTab(w), tabs[2]);

    // The tab's own close signal.
    emit tabs[2]->closeClicked();
    EXPECT_EQ(Access::tabs(w).size(), 2);
    ASSERT_FALSE(closed.isNull()) << "deleted later, not inside its own signal";
    EXPECT_EQ(closed->parentWidget(), nullptr);
    // The choice goes from the start of the strip, not to the neighbour: tabs[2] closes and
    // tabs[0] is selected, not tabs[1].
    EXPECT_EQ(Access::currentTab(w), tabs[0]) << "the first page or home tab of the strip";
    // A deferred deletion happens only when the event loop runs, so it is given time here before
    // the pointers are checked.
    tevtest::loopFor(100);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(closedView.isNull());

    // The home tab closes too; then the remaining page tab is selected.
    w.closeBrowserTab(tabs[0]);
    EXPECT_EQ(Access::currentTab(w), tabs[1]);
    auto *center = w.findChild<QStackedWidget *>(QStringLiteral("stackedWidget_centerRegion"));
    // The page area has to follow the strip, or the selected tab would stand over another tab's
    // content.
    EXPECT_EQ(center->currentWidget(), Access::view(w, tabs[1]));

    // Many tabs: they shrink to fit once the stacked run is wider than the strip.
    QWidget *strip = w.findChild<QWidget *>(QStringLiteral("browserTabWidget"));
    for (int i = 0; i < 12; ++i)
        w.addBrowser(QStringLiteral("about:blank"), PBrowserTabItemX::FunctionTab,
                     QStringLiteral("f%1").arg(i), true);
    tabs = Access::tabs(w);
    const int n = tabs.size();
    // Stacked tabs overlap: all but one take up 0.7 of their width, so n tabs need (n - 1) * 0.7 +
    // 1 widths. One page tab is left and twelve are added, so n = 13 and the divisor is 9.4; a
    // strip 940 wide gives tabs of 100. The result is cut to a whole number.
    const int expected = static_cast<int>(strip->width() / ((n - 1) * 0.7 + 1));
    for (PBrowserTabItemX *tab : tabs)
        EXPECT_EQ(tab->width(), expected);
}

} // namespace
