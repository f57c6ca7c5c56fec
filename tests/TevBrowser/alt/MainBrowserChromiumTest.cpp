// The older main window and the content view dialog with real pages: a page signing in on the
// warehouse domain, closing an ordinary tab signing every page out, the bell and the assistant,
// and the dialog destroyed while its pages load.
#include "MainBrowser.h"

#include "AltTestEnv.h"
#include "BrowserContentWrapper.h"
#include "HalviDialog.h"
#include "MainBrowserContent.h"
#include "MainBrowserTestSupport.h"
#include "MainBrowserView.h"
#include "MainBrowserViewOwner.h"
#include "MessageWindow.h"
#include "PTevCefView.h"

#include "EventWait.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace olderwindowtest;
using tevtest::loopFor;
using tevtest::loopUntil;
using tevtest::ScopedEnv;
using tevtest::htmlPage;
using tevtest::htmlPageSetting;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;
using tevtest::waitUntil;

namespace {

// TEV_HOSTS_HOMEPAGE carries only the server's base address, so the reply has to sit at the path
// the window asks for below it.
const char kHomePath[] = "/Varlo/VarloWebSimple/Varlo.html";

// SetUp prepares the server and the environment but opens no window: a test calls build() when it
// is ready for one, or not at all when it needs only the dialog.
class OlderWindowPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setReply(kHomePath, TestHttpReply::html(htmlPage("Home page")));
        server.setReply("/a", TestHttpReply::html(htmlPage("Page A")));
        server.setReply("/b", TestHttpReply::html(htmlPage("Page B")));
        homeHost = std::make_unique<ScopedEnv>("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8());
    }
    void TearDown() override
    {
        // The window goes while the server and the environment still stand; the loop then runs
        // what was left to be deleted later.
        window.reset();
        loopFor(100);
    }

    void build()
    {
        window = std::make_unique<MainBrowser>();
        contents = window->getBrowser();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    PTevCefView *homeView() const { return contents->viewOf(window->tabs().value(0)); }
    QWidget *widget(const char *name) const { return child(window.get(), name); }

    // Visits the URL in the view (again, with a new query, until done() holds): the store may
    // learn of a response's cookies only after the read at the address change.
    bool visitUntil(PTevCefView *view, const QString &url, const std::function<bool()> &done)
    {
        // A visit counts only if a cookie read was reported after it and done() holds. Each of up
        // to 6 visits gets 4 seconds, so a failure takes about 24. The number in the query goes on
        // across calls: if one call ends with visit=2, the next starts with visit=3, and no
        // address repeats within a test.
        QSignalSpy cookies(view, SIGNAL(getAllCookie(QString)));
        for (int i = 0; i < 6; ++i) {
            const int before = cookies.count();
            view->navigateToUrl(url + QStringLiteral("?visit=%1").arg(++visits));
            if (waitUntil([&] { return cookies.count() > before && done(); }, 4000))
                return true;
        }
        return false;
    }

    ScopedEnv cookieDomain{ "TEV_WEB_COOKIEDOMAIN", ".tev.localhost" };
    TestHttpServer server;
    std::unique_ptr<ScopedEnv> homeHost;
    std::unique_ptr<MainBrowser> window;
    MainBrowserContent *contents = nullptr;
    int visits = 0;
};

} // namespace

TEST_F(OlderWindowPages, APageSignsInOnTheWarehouseDomainAndClosingATabSignsEveryPageOut)
{
    server.setReply("/signin", htmlPageSetting("signin", { "isLogin=true; Domain=.tev.localhost; Path=/",
                                                       "accountId=" + QByteArray("owner").toBase64()
                                                           + "; Domain=.tev.localhost; Path=/" }));
    build();
    PTevCefView *home = homeView();
    ASSERT_NE(home, nullptr);
    QSignalSpy loads(home, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return !loads.isEmpty(); }, 20000));
    // Clearing finishes in the engine later; without the pause it could take the sign-in cookies
    // set next.
    home->clearCookies();
    loopFor(300);

    QWidget *bell = widget("msgBell");
    // A response may set a cookie for .tev.localhost only from a host inside that domain, hence
    // this name for the local server.
    const QString warehouse = QStringLiteral("http://app.tev.localhost:%1").arg(server.port());
    ASSERT_TRUE(visitUntil(home, warehouse + "/signin", [&] { return !bell->isHidden(); }));
    EXPECT_FALSE(widget("pemmoPushButton")->isHidden());
    EXPECT_FALSE(widget("msgCircle")->isHidden());
    EXPECT_EQ(contents->userId(), QStringLiteral("owner"));

    // A page of the store's other tab, closed: the engine's one store loses every cookie, and
    // the next read finds nobody signed in.
    window->addBrowser(server.url("/a"), PBrowserTabItemX::PageTab, QStringLiteral("A"), true);
    PBrowserTabItemX *tab = window->currentTab();
    PTevCefView *aView = contents->viewOf(tab);
    ASSERT_NE(aView, nullptr);
    QSignalSpy aTitles(aView, SIGNAL(titleChanged(QString)));
    // The tab starts as "A", the text given above, and takes the page's title when that arrives,
    // so the tab closed below holds a real page.
    ASSERT_TRUE(waitUntil([&] { return tab->text() == QLatin1String("Page A"); }, 20000));
    EXPECT_FALSE(bell->isHidden()) << "the cookie store still signs in";
    window->closeBrowserTab(tab);
    EXPECT_EQ(window->currentTab(), window->tabs().first());
    // /b sets no cookies, so these visits cannot sign the user in again; they only cause new
    // reads.
    ASSERT_TRUE(visitUntil(home, warehouse + "/b", [&] { return bell->isHidden(); }));
    EXPECT_TRUE(widget("pemmoPushButton")->isHidden());
    EXPECT_EQ(contents->userId(), QStringLiteral("owner")) << "the id is kept for the quit";
}

TEST_F(OlderWindowPages, BellAndAssistantOpenTheirWindowsWithTheirRecords)
{
    RecordCapture records;
    build();
    window->setSmartSecretaryVisible(true);
    // Drops the records made so far, so the single record taken after each click is the click's
    // own.
    records.take();

    auto *bell = qobject_cast<QPushButton *>(widget("msgBell"));
    QTest::mouseClick(bell, Qt::LeftButton);
    MessageWindow *messages = window->messageWindow();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(messages->parentWidget(), window.get());
    ASSERT_TRUE(messages->isVisible());
    const QWidget *right = widget("rightOperateToolContainer");
    // The window hangs below the bell with its right edge at the bell's left: with x values of
    // 100, 600 and 50 and a width of 300, it starts at 450.
    EXPECT_EQ(messages->pos(), QPoint(window->x() + right->x() + bell->x() - messages->width(),
                                      window->y() + bell->y() + bell->height()));
    QList<UsageRecord> made = records.take();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].action, QStringLiteral("onMessageBoxClick"));

    const QString snapshot = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/snapshot.png");
    // A picture left by an earlier run could otherwise pass the checks below.
    QFile::remove(snapshot);
    QTest::mouseClick(qobject_cast<QPushButton *>(widget("pemmoPushButton")), Qt::LeftButton);
    HalviDialog *assistant = window->assistantDialog();
    ASSERT_NE(assistant, nullptr);
    EXPECT_EQ(assistant->parent(), nullptr);
    EXPECT_TRUE(assistant->isVisible());
    const QImage shot(snapshot);
    // The picture is in device pixels: a 1920x1080 screen at ratio 1.5 gives 2880x1620. A missing
    // file loads as a null image of size 0x0 and fails here.
    EXPECT_EQ(shot.size(), QGuiApplication::primaryScreen()->size() * QGuiApplication::primaryScreen()->devicePixelRatio());
    // The mask keeps the user, group and other bits and drops the owner bits (0x7000), which Qt
    // reports separately; equality then means that group and others have no access.
    EXPECT_EQ(QFileInfo(snapshot).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser);
    made = records.take();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].action, QStringLiteral("onSmartSecretaryClick"));

    // Signing out closes both windows.
    window->setSmartSecretaryVisible(false);
    EXPECT_FALSE(assistant->isVisible());
    EXPECT_FALSE(messages->isVisible());
    // The assistant has no parent, so signing out only hides it and the window's end would not
    // delete it.
    delete assistant;
}

// The dialog destroyed while its pages load, again and again: its views go at once, the
// manager later, and in between nothing of the manager reaches a view.
TEST_F(OlderWindowPages, ContentViewDestroyedWhileItsPagesLoad)
{
    TestHttpReply slow = TestHttpReply::html(htmlPage("slow"));
    // The waits below grow from 10 ms in round 0 to 485 ms in round 19, passing this delay between
    // round 15 (385 ms) and round 16 (410 ms), so the dialog is destroyed at many stages of the
    // load.
    slow.delayMs = 400;
    server.setReply("/slow", slow);
    TestHttpReply held = TestHttpReply::html(htmlPage("held"));
    held.noAnswer = true;
    server.setReply("/held", held);

    ViewOwner owner;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto *dialog = new MainBrowserView(&owner);
        dialog->resize(500, 400);
        dialog->show();
        // Both tabs live on the stack without a parent and outlast the dialog, which is handed
        // their addresses.
        PBrowserTabItemX home(nullptr, PBrowserTabItemX::HomeTab, QString());
        home.setUrl(server.url("/slow?round=%1").arg(round));
        PBrowserTabItemX other(nullptr, PBrowserTabItemX::PageTab, QString());
        other.setUrl(server.url("/held?round=%1").arg(round));
        dialog->home(&home);
        dialog->add(&other);
        dialog->active(&home);
        QPointer<BrowserContentWrapper> wrapper = dialog->wrapper();
        QPointer<PTevCefView> view = wrapper->viewOf(&home);
        // From just after creation to well into the load.
        loopFor(10 + round * 25);
        delete dialog;
        EXPECT_TRUE(view.isNull());
        // The wrapper's deletion needs the event loop, which may also deliver engine calls still
        // waiting; the views are already gone by then.
        ASSERT_TRUE(loopUntil([&] { return wrapper.isNull(); }, 5000));
    }

    // The engine is well: a new dialog loads a page, and a page's new window reaches the owner.
    server.setReply("/link", TestHttpReply::html(htmlPage("link",
        "<a href='/a' target='_blank' style='display:block;width:100%;height:400px'>open</a>")));
    auto dialog = std::make_unique<MainBrowserView>(&owner);
    dialog->resize(1000, 700);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The stack fills the dialog, whatever the form's placement.
    EXPECT_EQ(dialog->findChild<QWidget *>(QStringLiteral("container"))->geometry(),
              QRect(0, 0, 1000, 700));
    PBrowserTabItemX tab(nullptr, PBrowserTabItemX::PageTab, QString());
    tab.setUrl(server.url("/link"));
    dialog->add(&tab);
    dialog->active(&tab);
    auto *view = qobject_cast<PTevCefView *>(dialog->wrapper()->viewOf(&tab));
    ASSERT_NE(view, nullptr);
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitUntil([&] { return !titles.isEmpty() && titles.last().at(0).toString() == "link"; }, 20000));
    // The title can arrive before the page is ready to take a click, so it gets a moment more.
    loopFor(300);
    QWindow *pageWindow = nullptr;
    // The page has a native window of its own inside the view's, so the click has to be sent there
    // and not to the widget.
    for (QWindow *w : QGuiApplication::allWindows()) {
        if (w->parent() && w->parent()->winId() == view->getCefWinId())
            pageWindow = w;
    }
    ASSERT_NE(pageWindow, nullptr);
    owner.calls.clear();
    // The link is a block 400 pixels high over the full width, so this point lies on it.
    QTest::mouseClick(pageWindow, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return !owner.calls.filter(QStringLiteral("onNewTab")).isEmpty(); }, 10000))
        << owner.calls.join(", ").toStdString();
    EXPECT_TRUE(owner.calls.filter(QStringLiteral("onNewTab")).first().startsWith(
        QStringLiteral("onNewTab ") + server.url("/a")));
}
