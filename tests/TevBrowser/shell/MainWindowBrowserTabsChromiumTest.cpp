// The main window's tab strip with real pages: the home tab, pop-ups as tabs, the width rule,
// selection and closing, the navigation buttons and pages asking to close.
#include "MainWindowBrowser.h"

#include "BrowserContentWrapper.h"
#include "EventWait.h"
#include "PTevCefView.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using tevtest::htmlPage;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;
using tevtest::waitUntil;

namespace {

const char kHomePath[] = "/Varlo/VarloWebSimple/Varlo.html";

// Gives each test a shown window whose home page comes from a local server and whose data
// directory is temporary. A failed assertion in SetUp skips the test body, but TearDown still
// runs, where resetting an empty window pointer does nothing.
class MainWindowTabs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(server.start());
        server.setReply(kHomePath, TestHttpReply::html(htmlPage("Warehouse home")));
        server.setReply("/a", TestHttpReply::html(htmlPage("Page A")));
        server.setReply("/b", TestHttpReply::html(htmlPage("Page B")));
        // The host has to be in the environment before the window is built, because the home tab
        // gets its address during construction. The server is already running, so its base URL is
        // known.
        homeHost.reset(new tevtest::ScopedEnv("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8()));
        window.reset(new MainWindowBrowser());
        window->show();
        // Tab geometry and mouse clicks need a window that is really on screen, so wait until the
        // platform reports it as exposed.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        contents = window->findChild<BrowserContentWrapper *>();
        ASSERT_NE(contents, nullptr);
        back = window->findChild<QPushButton *>("pushButton_back");
        forward = window->findChild<QPushButton *>("pushButton_forward");
    }
    void TearDown() override
    {
        // The window goes first, while the server, the environment values and the data directory
        // still exist. Deletions it posted are then delivered by hand, and a short spin lets
        // remaining events run.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tevtest::spinFor(50);
    }

    // The tabs of the strip, in creation order (closed ones are no longer found).
    QList<PBrowserTabItemX *> tabs() const
    {
        // The search starts at the list widget and not at the window, so a tab that has left the
        // strip but still awaits deletion is not counted.
        QList<PBrowserTabItemX *> all =
            window->findChild<QWidget *>("browserTabListWidget")->findChildren<PBrowserTabItemX *>();
        // The strip's child order follows the stacking; creation order is the layout's.
        std::stable_sort(all.begin(), all.end(),
                         [](PBrowserTabItemX *a, PBrowserTabItemX *b) { return a->x() < b->x(); });
        return all;
    }
    // Returns null when no tab is selected. A second selected tab is reported as a failure without
    // stopping the test, and the last one found is returned.
    PBrowserTabItemX *selected() const
    {
        PBrowserTabItemX *found = nullptr;
        for (PBrowserTabItemX *tab : tabs()) {
            if (tab->isSelected()) {
                EXPECT_EQ(found, nullptr) << "one selected tab";
                found = tab;
            }
        }
        return found;
    }
    void settle()
    {
        // Objects released with deleteLater are destroyed here first, so the events run afterwards
        // already see the reduced set of widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tevtest::spinFor(30);
    }
    // Opens pop-ups until the strip has n tabs.
    void openUntil(int n)
    {
        // Relies on onNewTab adding its tab before it returns, since no events run inside the
        // loop. It does not close tabs, so a strip that already has n or more is just settled.
        while (tabs().size() < n)
            window->onNewTab(QStringLiteral("about:blank"), QString());
        settle();
    }

    QTemporaryDir data;
    // Must stay below data, because members are initialised in declaration order and this one
    // reads the directory's path. Destruction runs in reverse, so the directory outlives it.
    tevtest::ScopedEnv dataHome{ "XDG_DATA_HOME", data.path().toUtf8() };
    TestHttpServer server;
    std::unique_ptr<tevtest::ScopedEnv> homeHost;
    std::unique_ptr<MainWindowBrowser> window;
    // This pointer and the two buttons below are borrowed from the window, which owns them, and
    // dangle once it is reset.
    BrowserContentWrapper *contents = nullptr;
    QPushButton *back = nullptr;
    QPushButton *forward = nullptr;
};

} // namespace

TEST_F(MainWindowTabs, StartsWithTheSelectedHomeTabOnTheHomePage)
{
    const QList<PBrowserTabItemX *> all = tabs();
    ASSERT_EQ(all.size(), 1);
    PBrowserTabItemX *home = all.first();
    EXPECT_EQ(home->type, PBrowserTabItemX::HomeTab);
    EXPECT_TRUE(home->isSelected());
    EXPECT_EQ(home->text(), QStringLiteral("Home"));
    EXPECT_EQ(home->url, server.url(kHomePath));
    ASSERT_NE(contents->homeView(), nullptr);
    QSignalSpy loads(contents->homeView(), SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return !loads.isEmpty(); }));
    // The signal's argument is the HTTP status, so 200 shows that the server's page arrived and
    // not an error page.
    EXPECT_EQ(loads.first().at(0).toInt(), 200);
    EXPECT_EQ(window->findChild<QStackedWidget *>("container")->currentWidget(), contents->homeView());
    EXPECT_EQ(home->text(), QStringLiteral("Home")) << "the home tab keeps its title";
}

TEST_F(MainWindowTabs, TabWidthsFollowTheWindow)
{
    // The window at 1270 pixels (strip 1270 - 130 - 280 = 860) and at its minimum of 780 x 400
    // (strip 370); the height changes alone in between must not move the strip's width.
    const struct
    {
        QSize window;
        int tabs;
        // Expected width of each tab. With enough room it is 210; in the 860 pixel strip a fifth
        // tab brings it down to 209, and in the 370 pixel strip the second tab already brings it
        // to 194.
        int width;
    } cases[] = {
        { { 1270, 777 }, 1, 210 }, { { 1270, 777 }, 2, 210 }, { { 1270, 777 }, 4, 210 },
        { { 1270, 777 }, 5, 209 }, { { 1270, 600 }, 5, 209 }, { { 1270, 777 }, 10, 109 },
        { { 1270, 777 }, 20, 55 },
        { { 780, 400 }, 1, 210 }, { { 780, 400 }, 2, 194 }, { { 780, 400 }, 4, 106 },
        { { 780, 777 }, 4, 106 }, { { 780, 400 }, 10, 45 }, { { 780, 400 }, 20, 23 },
    };
    QWidget *strip = window->findChild<QWidget *>("browserTabWidget");
    QWidget *left = window->findChild<QWidget *>("leftContainer");
    QWidget *right = window->findChild<QWidget *>("rightContainer");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.window.width() << " x "
                                        << c.window.height() << ", " << c.tabs << " tabs");
        // Each case starts from the tabs of the one before, so surplus ones are closed first, as
        // when going from 20 to 1. No case asks for fewer than one tab: the home tab cannot be
        // closed, and the loop would not end.
        while (tabs().size() > c.tabs)
            window->closeBrowserTab(tabs().last());
        openUntil(c.tabs);
        window->resize(c.window);
        settle();
        ASSERT_EQ(window->size(), c.window);
        EXPECT_EQ(strip->width(), c.window.width() - 410);
        // The strip lies between the two containers, overlapping neither.
        EXPECT_LE(left->geometry().right(), strip->geometry().left());
        EXPECT_LE(strip->geometry().right(), right->geometry().left());
        const QList<PBrowserTabItemX *> all = tabs();
        ASSERT_EQ(all.size(), c.tabs);
        for (int i = 0; i < all.size(); ++i) {
            EXPECT_EQ(all[i]->size(), QSize(c.width, 41)) << "tab " << i;
            // Each tab starts 0.7 of a width plus 2 pixels after the previous one, so neighbours
            // overlap. The product is truncated only after multiplying by the index: at width 209
            // the step is 148.3 and five tabs start at 0, 148, 296, 444 and 593.
            EXPECT_EQ(all[i]->x(), static_cast<int>((c.width * 0.7 + 2) * i)) << "tab " << i;
        }
    }
    // Four tabs in the window at 1270 pixels start 149 pixels apart.
    while (tabs().size() > 4)
        window->closeBrowserTab(tabs().last());
    window->resize(1270, 777);
    settle();
    // At width 210 the step is 210 * 0.7 + 2 = 149 exactly, so truncation cannot make the gaps
    // differ.
    EXPECT_EQ(tabs()[1]->x() - tabs()[0]->x(), 149);
    EXPECT_EQ(tabs()[3]->x() - tabs()[2]->x(), 149);

    // Whatever the window's size, the run of tabs stays inside the strip and the selected tab
    // lies above its neighbours.
    openUntil(20);
    for (const QSize size : { QSize(1270, 777), QSize(780, 400), QSize(1600, 900) }) {
        SCOPED_TRACE(testing::Message() << size.width() << " wide");
        window->resize(size);
        settle();
        // For example, 20 tabs of width 23 step by 18.1, so the last starts at 343 and its right
        // edge is 365, inside the 370 pixel strip.
        EXPECT_LE(tabs().last()->geometry().right(), strip->width());
        // Qt paints sibling widgets in child order, and raising one moves it to the end of this
        // list.
        const QList<QObject *> order = tabs().first()->parentWidget()->children();
        EXPECT_EQ(order.last(), selected()) << "the selected tab is drawn last";
    }
}

TEST_F(MainWindowTabs, PopUpsBecomeSelectedTabsWithPlainTitles)
{
    QStringList titlesAtCreation;
    // Runs after the window's own slot: the new tab is the selected one.
    QObject::connect(contents, &BrowserContentWrapper::onNewTab, [&] {
        titlesAtCreation << selected()->text();
    });
    window->onNewTab(QString(), QStringLiteral("ignored"));
    EXPECT_EQ(tabs().size(), 1) << "an empty URL opens no tab";

    // The script opens one window without a name and one whose name contains markup. With the home
    // tab and the opener itself that makes four tabs.
    server.setReply("/opener", TestHttpReply::html(htmlPage("opener",
        "<script>window.open('/a'); window.open('/b', '<b>Named</b>');</script>")));
    window->onNewTab(server.url("/opener"), QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return tabs().size() == 4; }));
    settle();
    // Only two titles are recorded: the opener was added by calling the window's slot directly,
    // which does not emit the signal of contents. An unnamed pop-up gets the default title, a
    // named one its name unchanged.
    EXPECT_EQ(titlesAtCreation, (QStringList{ "New Tab", "<b>Named</b>" }));
    EXPECT_EQ(selected(), tabs().last());
    EXPECT_EQ(tabs()[2]->url, server.url("/a"));
    QLabel *label = tabs().last()->findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    // Page-supplied names reach this label, and plain text makes it show the tags as characters
    // instead of rendering them.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The creation title is temporary and gives way to the page's own title once that is known.
    ASSERT_TRUE(waitUntil([&] { return tabs()[2]->text() == QStringLiteral("Page A"); }));
}

TEST_F(MainWindowTabs, ClosingSelectsTheHomeTabOnlyWhenTheSelectedOneGoes)
{
    openUntil(4);
    // A snapshot taken before anything closes. Entries of closed tabs dangle after settle, so they
    // must not be used again.
    QList<PBrowserTabItemX *> all = tabs();
    PBrowserTabItemX *home = all[0];
    ASSERT_EQ(selected(), all[3]);

    // Not the selected one: the selection stays.
    window->closeBrowserTab(all[1]);
    settle();
    EXPECT_EQ(tabs().size(), 3);
    EXPECT_EQ(selected(), all[3]);

    // Clicking another tab selects it without changing any width.
    const int width = all[2]->width();
    QTest::mouseClick(all[2], Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(selected(), all[2]);
    EXPECT_EQ(all[2]->width(), width);

    // The selected one through its close button (inside the button's own signal): home.
    QPointer<PBrowserTabItemX> closing = all[2];
    QPushButton *close = closing->findChild<QPushButton *>();
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    // The click handler runs inside a signal of the tab's own child button, so deleting the tab
    // there would destroy the sender in use. It leaves the strip now and is deleted during settle.
    EXPECT_FALSE(tabs().contains(closing.data())) << "out of the strip at once";
    settle();
    EXPECT_TRUE(closing.isNull());
    EXPECT_EQ(selected(), home);
    EXPECT_EQ(window->findChild<QStackedWidget *>("container")->currentWidget(), contents->homeView());

    // The home tab stays, and is selected again when it was.
    window->closeBrowserTab(home);
    settle();
    EXPECT_TRUE(tabs().contains(home));
    EXPECT_EQ(selected(), home);
    // The fourth tab from the start is still open here, so this call has one tab to remove besides
    // the home tab it must keep.
    window->closeAllBrowserTab();
    settle();
    EXPECT_EQ(tabs(), QList<PBrowserTabItemX *>{ home });
    EXPECT_EQ(selected(), home);
}

TEST_F(MainWindowTabs, NavigationButtonsFollowTheSelectedPage)
{
    QSignalSpy homeLoads(contents->homeView(), SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return !homeLoads.isEmpty(); }));
    EXPECT_FALSE(back->isEnabled());
    EXPECT_TRUE(back->styleSheet().contains("back_gray.png"));

    window->onNewTab(server.url("/a"), QString());
    PBrowserTabItemX *tab = tabs().last();
    PTevCefView *view = contents->viewOf(tab);
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    // The first page must finish loading before the next navigation, so that it has its own
    // history entry to go back to.
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1; }));
    view->navigateToUrl(server.url("/b"));
    ASSERT_TRUE(waitUntil([&] { return back->isEnabled(); }));
    EXPECT_TRUE(back->styleSheet().contains("header/back.png"));
    EXPECT_FALSE(forward->isEnabled());
    EXPECT_TRUE(forward->styleSheet().contains("forward_gray.png"));

    // Another tab selected: its own state.
    QTest::mouseClick(tabs().first(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // Checked without waiting: selecting a tab must update the buttons at once from that page's
    // state, not at its next load.
    EXPECT_FALSE(back->isEnabled());
    QTest::mouseClick(tab, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(back->isEnabled());

    QTest::mouseClick(back, Qt::LeftButton);
    // Page A is the first history entry of this tab, so going back enables forward and disables
    // back; both changes are awaited together.
    ASSERT_TRUE(waitUntil([&] { return forward->isEnabled() && !back->isEnabled(); }));
    EXPECT_TRUE(forward->styleSheet().contains("header/forward.png"));
    ASSERT_TRUE(waitUntil([&] { return tab->text() == QStringLiteral("Page A"); }));
    QTest::mouseClick(forward, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return tab->text() == QStringLiteral("Page B"); }));
}

TEST_F(MainWindowTabs, APageClosingItsTabAndLateSignalsOfItsView)
{
    server.setReply("/closing", TestHttpReply::html(htmlPage("closing",
        "<script>setTimeout(function(){window.close();}, 300);</script>")));
    // This extra tab sits between the home tab and the closing one, so the check below can tell
    // selecting home from selecting a neighbour.
    window->onNewTab(server.url("/a"), QString());
    window->onNewTab(server.url("/closing"), QString());
    ASSERT_EQ(tabs().size(), 3);
    QPointer<PBrowserTabItemX> closing = tabs().last();
    // The view may be destroyed while the test waits for the tab to go, so it is held by a guarded
    // pointer and tested before use.
    QPointer<PTevCefView> view = contents->viewOf(closing);
    ASSERT_TRUE(waitUntil([&] { return !tabs().contains(closing.data()); }));
    EXPECT_EQ(selected(), tabs().first());
    EXPECT_EQ(contents->viewOf(closing), nullptr);

    // Signals of the closed view before it is gone reach no tab.
    if (view) {
        emit view->titleChanged(QStringLiteral("late title"));
        emit view->addressChanged(QStringLiteral("http://late.test/"));
        // A late close request must not take another tab with it, so the count below stays at two.
        emit view->onTabClose();
    }
    for (PBrowserTabItemX *tab : tabs()) {
        EXPECT_NE(tab->text(), QStringLiteral("late title"));
        EXPECT_NE(tab->url, QStringLiteral("http://late.test/"));
    }
    EXPECT_EQ(tabs().size(), 2);
    settle();
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(view.isNull());
}

// Does not use the fixture, because its SetUp points the home host at the test server. Cleanup is
// therefore repeated at the end.
TEST(MainWindowHomeTab, WithoutAHomeHostShowsTheOfflinePage)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    tevtest::ScopedEnv dataHome("XDG_DATA_HOME", data.path().toUtf8());
    tevtest::ScopedEnv noHomeHost("TEV_HOSTS_HOMEPAGE", QByteArray());
    std::unique_ptr<MainWindowBrowser> window(new MainWindowBrowser());
    window->show();
    auto *contents = window->findChild<BrowserContentWrapper *>();
    ASSERT_NE(contents, nullptr);
    ASSERT_NE(contents->homeView(), nullptr);
    QSignalSpy titles(contents->homeView(), SIGNAL(titleChanged(QString)));
    QSignalSpy addresses(contents->homeView(), SIGNAL(addressChanged(QString)));
    const auto offlineShown = [&] {
        // The view may report other titles first, so the latest one is compared, not the first.
        return !titles.isEmpty() && titles.last().at(0).toString() == QStringLiteral("Local-Varlo");
    };
    ASSERT_TRUE(waitUntil(offlineShown, 20000));
    auto *home = window->findChild<QWidget *>("browserTabListWidget")->findChild<PBrowserTabItemX *>();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->url, QUrl::fromLocalFile(contents->offlinePagePath()).toString());
    EXPECT_EQ(home->text(), QStringLiteral("Home"));

    // Refreshing the home tab has no home page to go back to: it stays on the offline page.
    QSignalSpy loads(contents->homeView(), SIGNAL(loadEnd(int)));
    // Drops the addresses from start-up, so the loop below judges only what the refresh caused.
    addresses.clear();
    QTest::mouseClick(window->findChild<QPushButton *>("pushButton_refresh"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !loads.isEmpty(); }, 20000));
    // A further navigation could still follow the finished load, so events run a little longer
    // before the addresses are checked. An empty list passes too, as a reload need not report a
    // new address.
    tevtest::spinFor(300);
    for (const QList<QVariant> &address : addresses)
        EXPECT_TRUE(address.at(0).toString().startsWith(QLatin1String("file:"))) << address.at(0).toString().toStdString();
    EXPECT_EQ(home->url, QUrl::fromLocalFile(contents->offlinePagePath()).toString());
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Local-Varlo"));

    // Explicit, so that the window and its deferred deletions are finished before the environment
    // values and the data directory go out of scope.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tevtest::spinFor(50);
}
