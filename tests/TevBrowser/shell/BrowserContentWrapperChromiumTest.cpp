// The tab contents manager with real pages: the home tab's offline page, sign-in from the
// warehouse system's cookies, device registration reaching the (local) warehouse server, page
// requests to close, history steps and late signals of closed views.
#include "BrowserContentWrapper.h"

#include "ClosedPort.h"
#include "EventWait.h"
#include "HalviTestSupport.h"
#include "PTevCefView.h"
#include "ScopedEnv.h"
#include "ShellTestEnv.h"
#include "TestHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tevtest::htmlPage;
using tevtest::htmlPageSetting;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;
using tevtest::waitUntil;

// Drives the tab manager with real web views in a visible window and checks what reaches the tabs,
// its signals and local servers. The fixture starts an HTTP server with a few pages; build() then
// makes the window, the page stack and the wrapper, so a test sets its own environment variables
// before calling it. Tests open tabs with openHome and openPage, attach QSignalSpy objects to a
// view or to the wrapper, and run the event loop until the title, address or cookies they need
// have arrived. TearDown deletes the wrapper before the window that owns the stack.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo through the namespace of its argument, so the function has to stand in
// the namespace of QString.
QT_END_NAMESPACE

namespace {

// All first arguments a spy saw, for failure messages.
std::string seen(const QSignalSpy &spy)
{
    QStringList all;
    for (const QList<QVariant> &args : spy)
        all << args.at(0).toString();
    return all.join(QStringLiteral(" | ")).toStdString();
}

// The leading dot takes in hosts below the domain: app.tev.localhost belongs to it,
// other.localhost does not.
const char kCookieDomain[] = ".tev.localhost";

// A local address whose port refuses connections.
QString refusedUrl(const tevtest::ClosedPort &port, const QString &path)
{
    return QStringLiteral("http://") + port.hostPort() + path;
}

class WrapperPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(server.start());
        server.setReply("/home", TestHttpReply::html(htmlPage("Warehouse home")));
        server.setReply("/a", TestHttpReply::html(htmlPage("Page A")));
        server.setReply("/b", TestHttpReply::html(htmlPage("Page B")));
        // The 404 answer has a page and a title of its own, so a test can tell "Not here" from the
        // offline page's title.
        server.setReply("/missing", TestHttpReply::text(404, htmlPage("Not here"), "text/html; charset=utf-8"));
    }
    void TearDown() override
    {
        wrapper.reset();
        window.reset();
        // Lets the event loop finish what the closing views left queued, so that it does not run
        // into the next test.
        tevtest::spinFor(50);
    }

    // The window with its page stack and the manager on it (after the settings are in place).
    void build(int width = 1000, int height = 700)
    {
        window.reset(new QWidget());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        tabHolder = new QWidget(window.get());
        tabHolder->setFixedHeight(41);
        layout->addWidget(tabHolder);
        stack = new QStackedWidget(window.get());
        stack->addWidget(new QWidget()); // the form's own empty page comes first
        layout->addWidget(stack);
        window->resize(width, height);
        window->show();
        // The page views sit in native windows inside this one, so it has to be on screen before
        // the manager gets the stack.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        wrapper.reset(new BrowserContentWrapper(stack, nullptr));
    }

    // Only makes the tab item and gives it an address. It has no view, and nothing loads, until it
    // is handed to home() or add() of the wrapper.
    PBrowserTabItemX *tab(PBrowserTabItemX::TabType type, const QString &url)
    {
        auto *item = new PBrowserTabItemX(tabHolder, type, QString());
        item->setUrl(url);
        return item;
    }

    // After home() the view is available from homeView(), and active() brings it to the front.
    // Spies are attached straight after this returns, before the event loop runs again, so that
    // they do not miss the first title or address.
    PBrowserTabItemX *openHome(const QString &url)
    {
        PBrowserTabItemX *item = tab(PBrowserTabItemX::HomeTab, url);
        wrapper->home(item);
        wrapper->active(item);
        return item;
    }

    // The counterpart of openHome for ordinary tabs: the view that add() makes is found with
    // viewOf(item).
    PBrowserTabItemX *openPage(const QString &url)
    {
        PBrowserTabItemX *item = tab(PBrowserTabItemX::PageTab, url);
        wrapper->add(item);
        wrapper->active(item);
        return item;
    }

    // Only the latest title counts, not one seen earlier in the same spy. After "Page A" and "Page
    // B", a step back is therefore done only when "Page A" arrives a second time.
    static bool waitForTitle(QSignalSpy &titles, const QString &title, int timeoutMs = 20000)
    {
        return waitUntil([&] { return !titles.isEmpty() && titles.last().at(0).toString() == title; },
                         timeoutMs);
    }

    QTemporaryDir data;
    // Members are built in the order they are declared and destroyed in reverse. The folder must
    // exist before its path goes into the variable, and both variables outlive the window and the
    // wrapper.
    tevtest::ScopedEnv dataHome{ "XDG_DATA_HOME", data.path().toUtf8() };
    tevtest::ScopedEnv cookieDomain{ "TEV_WEB_COOKIEDOMAIN", kCookieDomain };
    TestHttpServer server;
    std::unique_ptr<QWidget> window;
    QWidget *tabHolder = nullptr;
    // Owned by the window through its layout, not by this pointer. A test that deletes the stack
    // itself sets the pointer to null.
    QStackedWidget *stack = nullptr;
    std::unique_ptr<BrowserContentWrapper> wrapper;
};

} // namespace

TEST_F(WrapperPages, UnreachableHomeShowsTheOfflinePageOnce)
{
    tevtest::ClosedPort refused;
    build();
    openHome(refusedUrl(refused, "/home"));
    QSignalSpy titles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
    QSignalSpy addresses(wrapper->homeView(), SIGNAL(addressChanged(QString)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Local-Varlo"))) << seen(titles) << " / " << seen(addresses);
    // The offline page's own load does not start the fallback again.
    tevtest::spinFor(1500);
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Local-Varlo"));
    // Counts the file addresses the view went to. If the offline page's own load started the
    // fallback again, there would be two or more.
    int offlineLoads = 0;
    for (const QList<QVariant> &address : addresses)
        offlineLoads += address.at(0).toString().startsWith(QLatin1String("file:")) ? 1 : 0;
    EXPECT_EQ(offlineLoads, 1);
}

TEST_F(WrapperPages, MissingHomePageShowsTheOfflinePageButNotOnOtherTabs)
{
    build();
    PBrowserTabItemX *home = openHome(server.url("/missing"));
    QSignalSpy homeTitles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitForTitle(homeTitles, QStringLiteral("Local-Varlo")));

    PBrowserTabItemX *other = openPage(server.url("/missing"));
    PTevCefView *otherView = wrapper->viewOf(other);
    QSignalSpy otherLoads(otherView, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return !otherLoads.isEmpty(); }));
    // The ordinary tab got the same 404 as the home tab, so only the kind of tab explains why it
    // keeps the server's page.
    EXPECT_EQ(otherLoads.last().at(0).toInt(), 404);
    // Leaves a wrongly started fallback enough time to change the title before it is compared.
    tevtest::spinFor(500);
    EXPECT_EQ(other->text(), QStringLiteral("Not here"));

    // Refresh of the home tab loads the home URL again: now it is there.
    server.setReply("/missing", TestHttpReply::html(htmlPage("Home again")));
    // The view shows a local file at this moment, so reloading its current page would only bring
    // the offline page back. Refresh has to start from the tab's url, which the fallback left at
    // the home address.
    wrapper->refresh(home);
    ASSERT_TRUE(waitForTitle(homeTitles, QStringLiteral("Home again")));
    EXPECT_EQ(home->url, server.url("/missing"));
}

TEST_F(WrapperPages, OfflinePageLoadsFromAFolderWithBlanksAndNonAsciiCharacters)
{
    // In a URL an unescaped "#" begins the fragment. A path pasted in as it is would be cut off
    // before "#1", so the page opens only if the path is escaped.
    const QString odd = data.path() + QStringLiteral("/数据 目录 #1");
    ASSERT_TRUE(QDir().mkpath(odd));
    // Replaces the fixture's folder for this test and must come before build(), like the other
    // settings.
    tevtest::ScopedEnv oddHome("XDG_DATA_HOME", odd.toUtf8());
    tevtest::ClosedPort refused;
    build();
    EXPECT_TRUE(wrapper->offlinePagePath().startsWith(odd));
    openHome(refusedUrl(refused, "/"));
    QSignalSpy titles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Local-Varlo")));
}

TEST_F(WrapperPages, AnEarlierOfflinePageIsKeptAndShown)
{
    const QString folder =
        data.path() + QStringLiteral("/mendra/TEV/web");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QStringLiteral("/native.html"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The title is the proof: if the wrapper wrote its own offline page over this file,
        // "Local-Varlo" would appear instead.
        file.write(htmlPage("Earlier offline page"));
    }
    tevtest::ClosedPort refused;
    build();
    ASSERT_EQ(wrapper->offlinePagePath(), folder + QStringLiteral("/native.html"));
    openHome(refusedUrl(refused, "/"));
    QSignalSpy titles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Earlier offline page")));
}

// An offline page that could not be written (here a file where its folder should be, which stops
// root too): the home tab shows a short plain page in the program's language, never a blank one,
// and the failure is logged once however often the home page fails.
TEST_F(WrapperPages, AnUnwrittenOfflinePageShowsAPlainPageInTheProgramsLanguage)
{
    const struct
    {
        const char *locale; // nullptr: the source texts
        const char *title;
        const char *hint;
    } cases[] = {
        { nullptr, "The offline page could not be written.",
          "The reason is in the program's log." },
        { "zh_CN", "无法写入离线页面。", "原因记录在程序日志中。" },
        { "ru_RU", "Не удалось записать офлайн-страницу.", "Причина записана в журнал программы." },
    };
    const QString appData = data.path() + QStringLiteral("/mendra/TEV");
    ASSERT_TRUE(QDir().mkpath(appData));
    {
        QFile blocker(appData + QStringLiteral("/web"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    tevtest::ClosedPort refused;
    for (const auto &c : cases) {
        const QString locale = QString::fromLatin1(c.locale ? c.locale : "en");
        SCOPED_TRACE(locale.toStdString());
        QTranslator translator;
        if (c.locale) {
            ASSERT_TRUE(
                translator.load(QStringLiteral(":/language/i18n/TevBrowser_%1.qm").arg(locale)));
            QApplication::installTranslator(&translator);
        }
        halvitest::LogCapture log;
        build(900, 500);
        PBrowserTabItemX *home = openHome(refusedUrl(refused, "/home"));
        QSignalSpy titles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
        const QString title = QString::fromUtf8(c.title);
        ASSERT_TRUE(waitForTitle(titles, title)) << seen(titles);
        EXPECT_EQ(QCoreApplication::translate("BrowserContentWrapper",
                                              "The reason is in the program's log."),
                  QString::fromUtf8(c.hint));
        halvitest::screenshot(window.get(), QStringLiteral("unwritten-offline-page-") + locale);

        // The home page fails again: the same plain page, no second line.
        titles.clear();
        wrapper->refresh(home);
        ASSERT_TRUE(waitForTitle(titles, title)) << seen(titles);
        EXPECT_EQ(log.messages().filter(QStringLiteral("offline page not written")).size(), 1)
            << log.messages().join(QLatin1Char('\n')).toStdString();
        wrapper.reset();
        window.reset();
        QApplication::removeTranslator(&translator);
    }
}

TEST_F(WrapperPages, ATileOfTheOfflinePageOpensANewTab)
{
    // The tile's target is built from this address: the expected URL below is the same server with
    // "/portal".
    tevtest::ScopedEnv china("TEV_HOSTS_OFFLINECHINA", server.baseUrl().toUtf8());
    tevtest::ClosedPort refused;
    build(1000, 700);
    openHome(refusedUrl(refused, "/"));
    QSignalSpy titles(wrapper->homeView(), SIGNAL(titleChanged(QString)));
    QSignalSpy newTabs(wrapper.get(), SIGNAL(onNewTab(QString,QString)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Local-Varlo")));
    // The title can arrive before the page is laid out and drawn, so the click waits a little.
    tevtest::spinFor(300);

    // The first tile's image: three 200-pixel tiles 48 pixels apart, centred on the page.
    PTevCefView *view = wrapper->homeView();
    QWindow *pageWindow = nullptr;
    // The page draws into a native child window inside the view. QTest needs the QWindow itself,
    // which is found as the one whose parent has the view's window id.
    for (QWindow *w : QGuiApplication::allWindows()) {
        if (w->parent() && w->parent()->winId() == view->getCefWinId())
            pageWindow = w;
    }
    ASSERT_NE(pageWindow, nullptr);
    // The row of tiles is 3 x 200 + 2 x 48 = 696 pixels wide and starts 348 left of the centre, so
    // the middle of the first tile is 348 - 100 = 248 left of it. Vertically the click lands 30
    // pixels above the middle of the view.
    const QPoint at(view->width() / 2 - 248, view->height() / 2 - 30);
    QTest::mouseClick(pageWindow, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return !newTabs.isEmpty(); }, 10000));
    EXPECT_EQ(newTabs.at(0).at(0).toString(), server.url("/portal"));
    tevtest::spinFor(300);
    // The click is only reported through onNewTab; the home view must not follow the link itself.
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Local-Varlo"));
}

namespace {

// The accountId cookie holds the user id in Base64, "b3duZXI=" for "owner", and the registration
// is expected to post the decoded form.
QString b64(const QByteArray &raw)
{
    return QString::fromLatin1(raw.toBase64());
}

// One entry for each request to exactly this path, in order of arrival and with repeats kept, so a
// second registration would show. A body without a userId gives an empty entry.
QList<QByteArray> userIdsPosted(const TestHttpServer &server, const QByteArray &path)
{
    QList<QByteArray> ids;
    for (const tevtest::TestHttpRequest &request : server.requests()) {
        if (request.path == path)
            ids << QJsonDocument::fromJson(request.body).object().value("userId").toString().toUtf8();
    }
    return ids;
}

} // namespace

// Cookies of two hosts in real pages: only the warehouse domain's cookies sign in and name the
// user; registration reaches the warehouse server once per 600 s; an emptied store signs out.
TEST_F(WrapperPages, SignInComesOnlyFromTheWarehouseDomainsCookies)
{
    TestHttpServer &warehouse = shelltest::warehouseServer();
    // The warehouse server is shared between tests, so requests from earlier ones would spoil the
    // counts below.
    warehouse.clearRequests();
    const QString intruderHost = QStringLiteral("http://other.localhost:%1").arg(server.port());
    const QString warehouseHost = QStringLiteral("http://app.tev.localhost:%1").arg(server.port());
    // These cookies name no Domain, so they belong to other.localhost alone. Those of "/signin"
    // name the warehouse domain; apart from that and the id they are the same.
    server.setReply("/plant", htmlPageSetting("plant", { "isLogin=true; Path=/",
                                                     "accountId=" + b64("intruder").toLatin1() + "; Path=/" }));
    server.setReply("/signin", htmlPageSetting("signin", { "isLogin=true; Domain=.tev.localhost; Path=/",
                                                       "accountId=" + b64("owner").toLatin1()
                                                           + "; Domain=.tev.localhost; Path=/" }));
    build();
    openHome(server.url("/home"));
    QSignalSpy login(wrapper.get(), SIGNAL(onWmsLoginChanged(bool)));
    QSignalSpy pipe(wrapper.get(), SIGNAL(requestSendMsgToTev(QString)));
    PTevCefView *home = wrapper->homeView();
    // Waits for the first report of the login state, so that login.last() below has an entry and
    // the clearing does not run into the first cookie read.
    ASSERT_TRUE(waitUntil([&] { return !login.isEmpty(); }));
    home->clearCookies();
    tevtest::spinFor(300);

    // Each visit reads the cookies at its address change; the store may learn of a response's
    // cookies only after that, so a page is visited again until the reads show what it set.
    QSignalSpy cookies(home, SIGNAL(getAllCookie(QString)));
    int visits = 0;
    // Visits a page up to six times, 3 s each, until done() holds after a fresh cookie read. The
    // running number in the query makes each address different, so every visit is an address
    // change even for the same page.
    auto visitUntil = [&](const QString &url, const std::function<bool()> &done) {
        for (int i = 0; i < 6; ++i) {
            // Taken before the navigation: done() must be judged on at least one read made after
            // it, not on what an earlier page left in the spy.
            const int before = cookies.count();
            home->navigateToUrl(url + QStringLiteral("?visit=%1").arg(++visits));
            if (waitUntil([&] { return cookies.count() > before && done(); }, 3000))
                return true;
        }
        return false;
    };
    auto lastCookies = [&] { return cookies.isEmpty() ? QString() : cookies.last().at(0).toString(); };

    // Another host plants both cookies: nobody signs in, nothing is registered, and the pipe
    // message still carries the whole cookie string.
    ASSERT_TRUE(visitUntil(intruderHost + "/plant", [&] { return lastCookies().contains("accountId="); }))
        << seen(cookies);
    // The store now holds isLogin=true, but for the wrong host, so the last report must still be
    // false.
    EXPECT_FALSE(login.last().at(0).toBool());
    ASSERT_FALSE(pipe.isEmpty());
    // The whole text is compared, so the compact form and the order of the keys are part of what
    // is checked.
    EXPECT_EQ(pipe.last().at(0).toString(),
              QStringLiteral(R"({"data":{"module":"login","params":"%1","toDo":"cookie"},"type":1})")
                  .arg(lastCookies()));

    // The warehouse domain signs in: registered once with the decoded id.
    ASSERT_TRUE(visitUntil(warehouseHost + "/signin", [&] { return login.last().at(0).toBool(); }))
        << seen(cookies);
    ASSERT_TRUE(waitUntil([&] { return !userIdsPosted(warehouse, "/device/register").isEmpty(); }));
    // Two more address changes while the sign-in is in the store, one on each host. Each reads the
    // cookies again, but neither may register again nor bring in the planted id.
    ASSERT_TRUE(visitUntil(warehouseHost + "/a", [&] { return true; }));
    ASSERT_TRUE(visitUntil(intruderHost + "/a", [&] { return true; }));
    // Leaves time for a wrong second registration to reach the server before the requests are
    // counted.
    tevtest::spinFor(500);
    EXPECT_TRUE(login.last().at(0).toBool()) << seen(cookies) << " / " << seen(login);
    EXPECT_EQ(userIdsPosted(warehouse, "/device/register"), QList<QByteArray>{ "owner" })
        << "at most once per 600 s";
    EXPECT_TRUE(userIdsPosted(warehouse, "/device/unRegister").isEmpty());

    // Every cookie deleted: the empty string signs out and unregisters the stored id, without a
    // pipe message.
    home->clearCookies();
    tevtest::spinFor(300);
    // Counted after the clearing, so that only messages caused by the next visit could raise the
    // number.
    const int pipes = pipe.count();
    ASSERT_TRUE(visitUntil(server.url("/b"), [&] { return lastCookies().isEmpty(); })) << seen(cookies);
    EXPECT_FALSE(login.last().at(0).toBool());
    ASSERT_TRUE(waitUntil([&] { return !userIdsPosted(warehouse, "/device/unRegister").isEmpty(); }));
    // The cookies are gone by now, so "owner" can only come from what was kept at registration.
    EXPECT_EQ(userIdsPosted(warehouse, "/device/unRegister"), QList<QByteArray>{ "owner" });
    EXPECT_EQ(pipe.count(), pipes);
}

TEST_F(WrapperPages, PagesAskingToCloseAndLateSignalsOfClosedViews)
{
    server.setReply("/closing", TestHttpReply::html(htmlPage("closing", "<script>setTimeout(function(){window.close();}, 200);</script>")));
    build();
    PBrowserTabItemX *home = openHome(server.url("/closing"));
    // Home's page also asks to close, about 200 ms after it loads. The spy is attached before the
    // event loop runs, so that request would be seen if it were passed on.
    QSignalSpy closeRequests(wrapper.get(), SIGNAL(requestCLoseTabPage(PBrowserTabItemX*)));
    PBrowserTabItemX *page = openPage(server.url("/closing"));
    ASSERT_TRUE(waitUntil([&] { return !closeRequests.isEmpty(); }));
    // Gives the home page's request time to arrive as well, so that a count of 1 means it was
    // ignored and not just late.
    tevtest::spinFor(500);
    ASSERT_EQ(closeRequests.count(), 1) << "the home tab ignores its page's request to close";
    EXPECT_EQ(closeRequests.at(0).at(0).value<PBrowserTabItemX *>(), page);

    // Closed: a late title or address of the old view reaches no tab, and a new view's changes
    // never touch the closed tab.
    QPointer<PTevCefView> old = wrapper->viewOf(page);
    page->setText(QStringLiteral("closed"));
    wrapper->closePage(page);
    // The link between tab and view is cut at once, although the view object itself lives on until
    // its deferred deletion.
    EXPECT_EQ(wrapper->viewOf(page), nullptr);
    ASSERT_FALSE(old.isNull()) << "deleted later, not inside its own signal";
    EXPECT_EQ(stack->indexOf(old), -1);
    // Emitted by hand on the old view, just as a page that finishes late would do. If its
    // connections still led to the tab, the text or url would change.
    emit old->titleChanged(QStringLiteral("late title"));
    emit old->addressChanged(QStringLiteral("http://late.test/"));
    EXPECT_EQ(page->text(), QStringLiteral("closed"));
    EXPECT_NE(page->url, QStringLiteral("http://late.test/"));
    PBrowserTabItemX *next = openPage(server.url("/a"));
    ASSERT_TRUE(waitUntil([&] { return next->text() == QStringLiteral("Page A"); }));
    EXPECT_EQ(page->text(), QStringLiteral("closed"));
    ASSERT_TRUE(waitUntil([&] {
        // Deferred deletions are not reliably handled when events are processed outside a running
        // main loop, so they are sent here explicitly; otherwise the wait could time out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return old.isNull();
    }));
    Q_UNUSED(home);
}

// The page stack goes (with its dialog) and takes the views with it: the manager, deleted
// later, then finds no view for any tab and touches neither stack nor views.
TEST_F(WrapperPages, TabOperationsAfterThePageStackAndItsViewsAreGone)
{
    build();
    PBrowserTabItemX *home = openHome(server.url("/a"));
    PBrowserTabItemX *page = openPage(server.url("/a"));
    ASSERT_TRUE(waitUntil([&] { return page->text() == QStringLiteral("Page A"); }));
    QPointer<PTevCefView> pageView = wrapper->viewOf(page);
    ASSERT_FALSE(pageView.isNull());
    // The views are children of the stack and die with it. The guarded pointer checked next proves
    // this, since the rest of the test means nothing while a view is still alive.
    delete stack;
    stack = nullptr;
    ASSERT_TRUE(pageView.isNull());

    // Attached only now, so that the states reported while the pages loaded are not counted.
    QSignalSpy states(wrapper.get(), SIGNAL(onNavigationState(bool,bool)));
    EXPECT_EQ(wrapper->homeView(), nullptr);
    for (PBrowserTabItemX *t : { home, page }) {
        EXPECT_EQ(wrapper->viewOf(t), nullptr);
        wrapper->active(t);
        wrapper->back(t);
        wrapper->forward(t);
        wrapper->refresh(t);
        wrapper->zoomPage(t, 1.5);
        wrapper->clearCookies(t);
        wrapper->sendToWeb(t, QStringLiteral("x"));
        wrapper->closePage(t);
    }
    wrapper->onCefAddressChanged(QStringLiteral("http://x.test/a"));
    // Without a stack there is nowhere to put a view, so add() gives null and makes none.
    EXPECT_EQ(wrapper->add(tab(PBrowserTabItemX::PageTab, server.url("/a"))), nullptr);
    EXPECT_EQ(states.count(), 0);
    tevtest::spinFor(200);
}

TEST_F(WrapperPages, NavigationStateFollowsTheHistory)
{
    build();
    openHome(server.url("/home"));
    ASSERT_NE(wrapper->homeView(), nullptr);
    QSignalSpy homeLoads(wrapper->homeView(), SIGNAL(loadEnd(int)));
    PBrowserTabItemX *page = openPage(server.url("/a"));
    PTevCefView *view = wrapper->viewOf(page);
    QSignalSpy states(wrapper.get(), SIGNAL(onNavigationState(bool,bool)));
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Page A")));
    // Both first loads have ended (a load end may come after the page's title) before the steps.
    ASSERT_TRUE(waitUntil([&] { return loads.count() == 1 && homeLoads.count() == 1; }));

    // Each load end reports the history as it was when that page had loaded.
    const struct
    {
        const char *step;
        std::function<void()> go;
        const char *title;
        bool canGoBack;
        bool canGoForward;
    } steps[] = {
        { "to B", [&] { view->navigateToUrl(server.url("/b")); }, "Page B", true, false },
        { "back", [&] { wrapper->back(page); }, "Page A", false, true },
        { "forward", [&] { wrapper->forward(page); }, "Page B", true, false },
    };
    for (const auto &step : steps) {
        states.clear();
        const int before = loads.count();
        step.go();
        ASSERT_TRUE(waitUntil([&] { return loads.count() == before + 1; })) << step.step;
        ASSERT_EQ(states.count(), 1) << step.step;
        EXPECT_EQ(states.at(0).at(0).toBool(), step.canGoBack) << step.step;
        EXPECT_EQ(states.at(0).at(1).toBool(), step.canGoForward) << step.step;
        EXPECT_TRUE(waitForTitle(titles, QString::fromUtf8(step.title))) << step.step;
        if (!step.canGoForward) {
            wrapper->forward(page); // cannot: nothing happens
            tevtest::spinFor(100);
            EXPECT_EQ(loads.count(), before + 1) << step.step;
        }
    }
    EXPECT_EQ(page->text(), QStringLiteral("Page B"));
    EXPECT_EQ(page->url, server.url("/b"));

    // Selecting a tab reports that tab's state.
    states.clear();
    wrapper->active(page);
    ASSERT_EQ(states.count(), 1);
    EXPECT_TRUE(states.at(0).at(0).toBool());
    EXPECT_EQ(stack->currentWidget(), view);
}

// Titles and addresses the tabs do not take: "about:blank" (in exactly that case) and the
// developer tools' addresses, which read no cookies either.
TEST_F(WrapperPages, BlankTitlesAndDeveloperToolsAddressesChangeNoTab)
{
    build();
    openHome(server.url("/home"));
    PBrowserTabItemX *page = openPage(server.url("/a"));
    PTevCefView *view = wrapper->viewOf(page);
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    ASSERT_TRUE(waitForTitle(titles, QStringLiteral("Page A")));
    // Lets the cookie read started by the page's own load finish, so that it does not land in the
    // spy attached below.
    tevtest::spinFor(300);

    emit view->titleChanged(QStringLiteral("about:blank"));
    EXPECT_EQ(page->text(), QStringLiteral("Page A"));
    // The same words in other letter case are an ordinary title and reach the tab.
    emit view->titleChanged(QStringLiteral("About:Blank"));
    EXPECT_EQ(page->text(), QStringLiteral("About:Blank"));

    QSignalSpy cookies(view, SIGNAL(getAllCookie(QString)));
    emit view->addressChanged(QStringLiteral("chrome-devtools://devtools/inspector.html"));
    // A cookie read answers later than the address signal, so an empty spy says something only
    // after this pause.
    tevtest::spinFor(500);
    EXPECT_EQ(page->url, server.url("/a"));
    EXPECT_TRUE(cookies.isEmpty());
    // The same signal with an ordinary address changes the tab and reads the cookies, which shows
    // that the silence before was due to the address and not to a lost connection.
    emit view->addressChanged(server.url("/b"));
    EXPECT_EQ(page->url, server.url("/b"));
    ASSERT_TRUE(waitUntil([&] { return !cookies.isEmpty(); })) << "any other address reads them";
}
