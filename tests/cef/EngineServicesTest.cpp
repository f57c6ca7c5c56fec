// Cookies, authentication, downloads, zoom, keys, context menu and developer tools.

#include "EngineTestSupport.h"

#include "include/cef_closure_task.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QQuickWebEngineProfile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace enginetest;
using tevtest::TestHttpReply;
using tevtest::TestHttpRequest;
using tevtest::TestHttpServer;

namespace {

// Exercises engine services against scripted server replies and compares what the client, the
// cookie store and the page itself report. The cookie store is shared through one global manager,
// so tests that need exact contents empty it first. visitAll and deleteAllCookies turn the store's
// callbacks into calls that wait for their result, and CookieCollector copies what a visit hands
// out so that it can be read afterwards. The download fixture adds an attachment and a temporary
// folder. Tests for keys and menus send input to the native window from windowOf, then wait for
// the client's records to change.
class CookieCollector : public CefCookieVisitor
{
public:
    // A copy of one visited cookie. count is its position in the visit, starting at 0, and total
    // the number of cookies in that visit.
    struct Seen
    {
        QString name, value, domain, path;
        int count, total;
    };
    std::vector<Seen> seen;
    bool released = false;
    // Starts true and is combined with each call, so a single visit off the UI thread turns it
    // false for good. Without any call it stays true, so it says something only when cookies were
    // seen.
    bool onUiThread = true;

    bool Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie) override
    {
        onUiThread = onUiThread && CefCurrentlyOn(TID_UI);
        seen.push_back({ cookie.name.toQString(), cookie.value.toQString(),
                         cookie.domain.toQString(), cookie.path.toQString(), count, total });
        // Returning true asks for the next cookie; deleteCookie is left alone, so looking does not
        // remove anything.
        return true;
    }
    IMPLEMENT_REFCOUNTING(CookieCollector);
};

class DeleteCounter : public CefDeleteCookiesCallback
{
public:
    // -1 means that no answer has come yet, which keeps it apart from an answer of 0 deleted
    // cookies.
    int deleted = -1;
    void OnComplete(int num_deleted) override { deleted = num_deleted; }
    IMPLEMENT_REFCOUNTING(DeleteCounter);
};

// Visits all cookies and waits until the visit is over (a visit of an empty store calls nothing).
std::vector<CookieCollector::Seen> visitAll(bool *onUiThread = nullptr)
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    if (!manager)
        return {};
    CefRefPtr<CookieCollector> visitor = new CookieCollector;
    bool done = false;
    EXPECT_TRUE(manager->VisitAllCookies(visitor.get()));
    // This task is queued to the UI thread behind the visit and serves as its end mark, because an
    // empty store gives no Visit call to wait for.
    CefPostTask(TID_UI, base::Closure([&done] { done = true; }));
    waitFor([&] { return done; });
    if (onUiThread)
        *onUiThread = visitor->onUiThread;
    return visitor->seen;
}

// Deletes every cookie and waits for the count; -1 when the deletion was refused or never ended.
int deleteAllCookies()
{
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    CefRefPtr<DeleteCounter> counter = new DeleteCounter;
    if (!manager || !manager->DeleteCookies("", "", counter.get()))
        return -1;
    // An answer of 0 ends the wait too, so clearing an empty store does not have to run into the
    // time limit.
    waitFor([&] { return counter->deleted >= 0; });
    return counter->deleted;
}

// Compares the name alone; cookies of the same name with another domain or path count as the same
// here.
bool hasCookie(const std::vector<CookieCollector::Seen> &seen, const QString &name)
{
    for (const auto &s : seen) {
        if (s.name == name)
            return true;
    }
    return false;
}

class EngineServices : public EngineFixture
{
};

TEST_F(EngineServices, CookiesArVisitedOverTheWholeStoreAndDeleted)
{
    // Leftovers of earlier tests would spoil the exact counts below. A refused deletion returns -1
    // and stops the test.
    ASSERT_GE(deleteAllCookies(), 0);

    // One cookie is set by script and one by response header, so both ways into the store are
    // covered.
    TestHttpReply page = TestHttpReply::html(
        "<html><body><script>document.cookie = 'fromScript=2; path=/';</script></body></html>");
    page.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("fromHeader=1; Path=/")));
    server.setReply("/cookies", page);
    CefRefPtr<CefBrowser> b = loaded("/cookies");
    ASSERT_TRUE(b);

    std::vector<CookieCollector::Seen> seen;
    bool onUi = false;
    // The store can hear of the cookies after the page has finished, so the visit is repeated
    // until both are there. seen keeps the result of the last visit, which the checks below read.
    ASSERT_TRUE(waitFor([&] {
        seen = visitAll(&onUi);
        return hasCookie(seen, "fromHeader") && hasCookie(seen, "fromScript");
    }));
    EXPECT_TRUE(onUi);
    // Exactly two, so the store held nothing from elsewhere and no cookie is listed twice.
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].count, int(i));
        EXPECT_EQ(seen[i].total, 2);
        EXPECT_EQ(seen[i].domain, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(seen[i].path, QStringLiteral("/"));
        EXPECT_EQ(seen[i].value, seen[i].name == "fromHeader" ? "1" : "2");
    }

    EXPECT_EQ(deleteAllCookies(), 2);
    EXPECT_TRUE(visitAll().empty());
    // Asks the page as well, so the deletion is confirmed by the engine and not just by the visit.
    // The fallback text turns an empty cookie string into something that can be compared.
    EXPECT_EQ(evaluate(b, "document.cookie || 'none'"), QStringLiteral("none"));
}

// The store reports a cookie set again as its old copy removed and the new one added, and a
// deletion of everything later, cookie by cookie: the visit shows the store as it is.
TEST_F(EngineServices, CookiesSetAgainOrAfterAClearStayVisible)
{
    ASSERT_GE(deleteAllCookies(), 0);

    auto setting = [](const QByteArray &cookie) {
        TestHttpReply page = TestHttpReply::html("<html><body>set</body></html>");
        page.headers.append(qMakePair(QByteArray("Set-Cookie"), cookie));
        return page;
    };
    // Joins the values of all copies with that name: a cookie listed twice would read "1,1" and a
    // missing one would give an empty string, and both fail the comparison.
    auto valueOf = [](const std::vector<CookieCollector::Seen> &seen, const QString &name) {
        QStringList values;
        for (const auto &c : seen) {
            if (c.name == name)
                values << c.value;
        }
        return values.join(',');
    };
    server.setReply("/same", setting("kept=1; Path=/"));
    server.setReply("/new", setting("kept=2; Path=/"));

    struct Step
    {
        const char *path;
        const char *value;
    };
    // Covers first setting, the same value again, a changed value and the change back.
    const Step steps[] = { { "/same", "1" }, { "/same", "1" }, { "/new", "2" }, { "/same", "1" } };
    for (const Step &step : steps) {
        CefRefPtr<CefBrowser> b = loaded(step.path);
        ASSERT_TRUE(b) << step.path;
        // The store's reports of this load have arrived once the page itself sees the cookie.
        ASSERT_EQ(evaluate(b, "document.cookie"), QStringLiteral("kept=") + step.value);
        // Leaves time for a late removal report, which could otherwise drop the cookie just after
        // the visit had passed.
        tevtest::spinFor(100);
        EXPECT_EQ(valueOf(visitAll(), "kept"), step.value) << step.path;
        closeAll(client);
    }

    // Cleared, then set again at once: the clear's late reports leave the new cookie.
    EXPECT_EQ(deleteAllCookies(), 1);
    CefRefPtr<CefBrowser> b = loaded("/new");
    ASSERT_TRUE(b);
    ASSERT_EQ(evaluate(b, "document.cookie"), QStringLiteral("kept=2"));
    // Waits out the clear's reports, which come one cookie at a time; visiting at once could
    // succeed before they had any effect.
    tevtest::spinFor(300);
    EXPECT_EQ(valueOf(visitAll(), "kept"), QStringLiteral("2"));
}

// A page that sets its cookie again every millisecond: each time the store reports the old copy
// removed and then the new one added. No visit in between misses the cookie.
TEST_F(EngineServices, ACookieBeingReplacedIsNeverMissingFromAVisit)
{
    // timer is declared at the top level of the script, so the code run at the end of the test can
    // still stop it by name.
    server.setReply("/busy", TestHttpReply::html(
                                 "<html><body><script>let n = 0; const timer = setInterval(() => {"
                                 " document.cookie = 'busy=' + (++n) + '; path=/'; }, 1);"
                                 "</script></body></html>"));
    CefRefPtr<CefBrowser> b = loaded("/busy");
    ASSERT_TRUE(b);
    // The cookie has to be known once before the counting starts; from here on, a visit without it
    // counts as a miss.
    ASSERT_TRUE(waitFor([&] { return hasCookie(visitAll(), "busy"); }));
    // Visits posted back to back (up to a second), each running between whatever else the UI
    // thread does.
    CefRefPtr<CefCookieManager> manager = CefCookieManager::GetGlobalManager(nullptr);
    ASSERT_TRUE(manager);
    // Holds a reference to each collector, since the results are read long after the visits were
    // started.
    std::vector<CefRefPtr<CookieCollector>> visits;
    QTimer poster;
    QObject::connect(&poster, &QTimer::timeout, [&] {
        visits.push_back(new CookieCollector);
        manager->VisitAllCookies(visits.back().get());
        // An upper bound for fast machines; slower ones end at the one second limit of the wait
        // below.
        if (visits.size() == 50000)
            poster.stop();
    });
    // An interval of 0 fires on each pass of the event loop, which places the visits between the
    // store's removal and addition reports.
    poster.start(0);
    waitFor([&] { return !poster.isActive(); }, 1000);
    // Needed when the time limit ended the wait and not the bound; no visit may be added while the
    // results are counted.
    poster.stop();
    tevtest::spinFor(500); // longer than any visit waits
    int missing = 0;
    for (const auto &v : visits)
        missing += !hasCookie(v->seen, "busy");
    // Zero misses would prove nothing if hardly any visit had run.
    EXPECT_GT(visits.size(), 100u);
    EXPECT_EQ(missing, 0) << "of " << visits.size();

    // Deleted by the page for good: the visits show it gone once the store has settled.
    run(b, "clearInterval(timer);"
           " document.cookie = 'busy=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT';");
    EXPECT_TRUE(waitFor([&] { return !hasCookie(visitAll(), "busy"); }, 3000));
}

TEST_F(EngineServices, BasicChallengeIsAnsweredLaterThroughTheCallback)
{
    // Plays the part of a protected page: the right Authorization header gets the page, anything
    // else gets the 401 challenge again.
    server.setHandler([](const TestHttpRequest &r) {
        if (r.header("Authorization") == "Basic " + QByteArray("clerk:s3cret").toBase64())
            return TestHttpReply::html("<html><title>Vault</title></html>");
        TestHttpReply challenge = TestHttpReply::text(401, "no");
        challenge.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Stock\"")));
        return challenge;
    });
    CefRefPtr<CefAuthCallback> pending;
    // Returning true promises an answer later. The callback is kept in pending, and the load stays
    // open until Continue is called on it.
    client->answerAuth = [&](CefRefPtr<CefAuthCallback> cb) {
        pending = cb;
        return true;
    };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/vault"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return pending; }));
    EXPECT_TRUE(client->authOnUiThread);
    EXPECT_EQ(client->authHost, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client->authPort, int(server.port()));
    EXPECT_EQ(client->authRealm, QStringLiteral("Stock"));
    EXPECT_TRUE(client->loadEnds.empty()) << "the page waits for the answer";

    // Answered half a second later, from another thread.
    CefPostDelayedTask(TID_IO, base::Closure([pending] { pending->Continue("clerk", "s3cret"); }),
                       500);
    ASSERT_TRUE(waitFor([&] { return !client->loadEnds.empty(); }));
    EXPECT_EQ(client->loadEnds.back(), 200);
    EXPECT_TRUE(waitFor([&] { return client->titles.contains("Vault"); }));
}

// Returning false gives no credentials. The 401 page is then shown as an ordinary finished load,
// and the count of 1 shows that the client is not asked a second time.
TEST_F(EngineServices, RefusedChallengeShowsTheServersAnswer)
{
    server.setHandler([](const TestHttpRequest &) {
        TestHttpReply challenge = TestHttpReply::text(401, "no");
        challenge.headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Stock\"")));
        return challenge;
    });
    client->answerAuth = [](CefRefPtr<CefAuthCallback>) { return false; };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/vault"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return !client->loadEnds.empty(); }));
    EXPECT_EQ(client->count("auth"), 1);
    EXPECT_EQ(client->loadEnds.back(), 401);
}

class EngineDownloads : public EngineServices
{
protected:
    void SetUp() override
    {
        EngineServices::SetUp();
        TestHttpReply file = TestHttpReply::text(200, "id,qty\n7,3\n", "text/csv");
        // The attachment disposition turns the navigation into a download, and its filename is the
        // name suggested to the client.
        file.headers.append(qMakePair(QByteArray("Content-Disposition"),
                                      QByteArray("attachment; filename=\"stock.csv\"")));
        server.setReply("/export", file);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // The dialog replacement refers to local variables of the test that set it, so it must not
        // stay in place for the next one.
        tevcef::setSaveFileDialog(nullptr);
        EngineServices::TearDown();
    }
    // A file that cannot be opened reads as empty, so comparing with the expected text fails
    // without a separate check.
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir folder;
};

TEST_F(EngineDownloads, AttachmentIsSavedWhereContinueSays)
{
    const QString target = QDir(folder.path()).filePath("saved.csv");
    // The full path with false for the dialog saves straight to the target.
    client->answerDownload
        = [&](CefRefPtr<CefBeforeDownloadCallback> cb) { cb->Continue(target, false); };
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetMainFrame()->LoadURL(server.url("/export"));
    ASSERT_TRUE(waitFor([&] { return client->count("downloadComplete") == 1; }));
    EXPECT_EQ(client->suggestedName, QStringLiteral("stock.csv"));
    EXPECT_TRUE(client->lastDownload->IsComplete());
    EXPECT_FALSE(client->lastDownload->IsCanceled());
    EXPECT_EQ(client->lastDownload->GetURL().toQString(), server.url("/export"));
    EXPECT_EQ(client->lastDownload->GetFullPath().toQString(), target);
    EXPECT_EQ(contents(target), QByteArray("id,qty\n7,3\n"));
    // A navigation that becomes a download does not replace the page.
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/ok"));
}

TEST_F(EngineDownloads, SaveDialogChoosesThePathOrCancels)
{
    QString proposed;
    const QString chosen = QDir(folder.path()).filePath("chosen.csv");
    // The dialog function captures this by reference, so changing it later changes what the next
    // dialog returns.
    QString answer = chosen;
    tevcef::setSaveFileDialog([&](const QString &path) {
        proposed = path;
        return answer;
    });
    // A bare name with true for the dialog: the name is a proposal and the dialog has the last
    // word.
    client->answerDownload
        = [](CefRefPtr<CefBeforeDownloadCallback> cb) { cb->Continue("stock.csv", true); };
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetMainFrame()->LoadURL(server.url("/export"));
    ASSERT_TRUE(waitFor([&] { return client->count("downloadComplete") == 1; }));
    // The dialog receives a path, not the bare name, so the proposal was placed in some folder
    // first.
    EXPECT_TRUE(proposed.endsWith("/stock.csv")) << proposed.toStdString();
    EXPECT_EQ(contents(chosen), QByteArray("id,qty\n7,3\n"));

    // An empty path from the dialog means that the user cancelled.
    answer.clear();
    b->GetMainFrame()->LoadURL(server.url("/export"));
    ASSERT_TRUE(waitFor([&] { return client->count("downloadCanceled") == 1; }));
    EXPECT_TRUE(client->lastDownload->IsCanceled());
    // The first download is still the only file, so the cancelled one left nothing in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({ "chosen.csv" }));
}

// The client sets no answerDownload here, so the callback is never continued. The pause of 300 ms
// gives a download that starts anyway time to finish and be counted.
TEST_F(EngineDownloads, UnansweredDownloadDoesNotStart)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetMainFrame()->LoadURL(server.url("/export"));
    ASSERT_TRUE(waitFor([&] { return client->count("beforeDownload") == 1; }));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(client->count("downloadComplete"), 0);
}

TEST_F(EngineServices, ZoomLevelIsAPowerOfOnePointTwo)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetHost()->SetZoomLevel(1.0);
    EXPECT_NEAR(b->GetHost()->GetZoomLevel(), 1.0, 1e-6);
    EXPECT_EQ(evaluate(b, "window.devicePixelRatio.toFixed(2)"), QStringLiteral("1.20"));
    b->GetHost()->SetZoomLevel(-1.0);
    EXPECT_EQ(evaluate(b, "window.devicePixelRatio.toFixed(2)"), QStringLiteral("0.83"));
    b->GetHost()->SetZoomLevel(0.0);
    EXPECT_EQ(evaluate(b, "window.devicePixelRatio.toFixed(2)"), QStringLiteral("1.00"));
}

TEST_F(EngineServices, TheCachePathKeepsWhatPagesStore)
{
    // A cache path makes the profile keep cookies and storage on disk, as the engine's own does.
    ASSERT_NE(tevcef::profile(), nullptr);
    EXPECT_FALSE(tevcef::profile()->isOffTheRecord());
    EXPECT_EQ(tevcef::profile()->persistentStoragePath(), g_cachePath);
    server.setReply("/store", TestHttpReply::html("<html><script>localStorage.setItem('kept', "
                                                  "'1'); document.title = 'stored';</script></html>"));
    CefRefPtr<CefBrowser> b = loaded("/store");
    ASSERT_TRUE(b);
    // The folder is written some time after the script has run, so its appearance is waited for.
    EXPECT_TRUE(waitFor([&] { return QDir(g_cachePath + "/Local Storage").exists(); }))
        << "nothing stored under " << g_cachePath.toStdString();
}

TEST_F(EngineServices, SettingsReachTheRequests)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    const TestHttpRequest first = server.requests().value(0);
    // Checks the beginning only, as further languages with weights may follow.
    EXPECT_TRUE(first.header("Accept-Language").startsWith("zh-CN"))
        << first.header("Accept-Language").toStdString();
    EXPECT_EQ(first.header("User-Agent"), QByteArray("EngineTest/1.0"));
}

TEST_F(EngineServices, KeyEventsReachTheKeyboardHandler)
{
    // The page writes each keydown into its title, which makes visible from outside whether a key
    // got through to it.
    server.setReply(
        "/keys",
        TestHttpReply::html("<html><body><script>document.addEventListener('keydown', "
                            "function(e) { document.title = 'key:' + e.key; });</script>"
                            "</body></html>"));
    CefRefPtr<CefBrowser> b = loaded("/keys");
    ASSERT_TRUE(b);
    QWindow *window = tevcef::windowOf(b);
    ASSERT_TRUE(window);
    b->GetHost()->SetFocus(true);
    QTest::keyClick(window, Qt::Key_A);
    ASSERT_TRUE(waitFor([&] { return client->titles.contains("key:a"); }));
    std::vector<CefKeyEvent> preview;
    // keys holds the calls made before the page sees a key as well as the later ones; the preview
    // flag picks the former.
    for (const KeyRecord &k : client->keys) {
        if (k.preview)
            preview.push_back(k.event);
    }
    // One click of a letter key gives three events: raw key down, character and key up.
    ASSERT_EQ(preview.size(), 3u);
    EXPECT_EQ(preview[0].type, KEYEVENT_RAWKEYDOWN);
    EXPECT_EQ(preview[1].type, KEYEVENT_CHAR);
    EXPECT_EQ(preview[2].type, KEYEVENT_KEYUP);
    for (const CefKeyEvent &e : preview) {
        // The key code names the key, 0x41 for A, and is the same in all three events. The
        // character depends on the modifiers, and without Shift it is the lower-case letter.
        EXPECT_EQ(e.windows_key_code, 0x41);
        EXPECT_EQ(e.character, u'a');
    }

    // Consumed before the page: the page never sees it.
    client->consumePreKeys = true;
    QTest::keyClick(window, Qt::Key_B);
    // There is no event to wait for when a key is swallowed, so the title gets 300 ms in which it
    // must not change.
    waitFor([] { return false; }, 300);
    EXPECT_FALSE(client->titles.contains("key:b"));
}

// The menu appears some time after the click, so the active popup is polled. Returns null when no
// menu has opened by the end of the wait.
QMenu *openMenu(QWindow *window)
{
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    QMenu *menu = nullptr;
    waitFor([&] {
        menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        return menu != nullptr;
    });
    return menu;
}

// Finds an item by the command id stored in its data. Separators are skipped because they carry no
// id and would read as 0.
QAction *actionFor(QMenu *menu, int id)
{
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->data().toInt() == id)
            return a;
    }
    return nullptr;
}

TEST_F(EngineServices, ContextMenuHoldsEngineItemsThenTheHandlersOwn)
{
    server.setReply("/second", TestHttpReply::html("<html><body>second</body></html>"));
    // Ids from MENU_ID_USER_FIRST on are the application's own, so this one cannot collide with an
    // engine command.
    client->editMenu
        = [](CefRefPtr<CefMenuModel> model) { model->AddItem(MENU_ID_USER_FIRST + 3, "&Reload"); };
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetMainFrame()->LoadURL(server.url("/second"));
    // Two loads give a history with something to go back to, which the enabled states below depend
    // on.
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 2; }));

    QMenu *menu = openMenu(tevcef::windowOf(b));
    ASSERT_TRUE(menu);
    EXPECT_EQ(client->count(QStringLiteral("menu:%1").arg(int(CM_TYPEFLAG_PAGE))), 1);
    ASSERT_GE(client->menuIds.size(), 2u);
    EXPECT_EQ(client->menuIds.front(), int(MENU_ID_BACK));
    EXPECT_EQ(client->menuIds.back(), MENU_ID_USER_FIRST + 3);
    QAction *own = actionFor(menu, MENU_ID_USER_FIRST + 3);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->text(), QStringLiteral("&Reload"));
    EXPECT_TRUE(actionFor(menu, MENU_ID_BACK)->isEnabled());
    EXPECT_FALSE(actionFor(menu, MENU_ID_FORWARD)->isEnabled());
    menu->activateWindow();
    // Triggers the action directly and then closes the menu; the client gets the command and the
    // dismissal through its callbacks, hence the wait.
    own->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return client->menuDismissed; }));
    EXPECT_EQ(client->menuCommand, MENU_ID_USER_FIRST + 3);

    // Not handled: the engine's own command runs.
    client->handleMenuCommand = false;
    menu = openMenu(tevcef::windowOf(b));
    ASSERT_TRUE(menu);
    actionFor(menu, MENU_ID_BACK)->trigger();
    menu->close();
    ASSERT_TRUE(waitFor([&] { return client->menuCommand == MENU_ID_BACK; }));
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 3; }));
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/ok"));
}

TEST_F(EngineServices, DevToolsOpenAsAPopupOfTheGivenClient)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    // The test's own client is passed in, so the tools browser is recorded as the second entry of
    // client->browsers.
    b->GetHost()->ShowDevTools(CefWindowInfo(), client.get(), CefBrowserSettings(),
                               CefPoint(100, 100));
    ASSERT_TRUE(waitFor([&] { return client->browsers.size() == 2; }));
    CefRefPtr<CefBrowser> tools = client->browsers[1];
    EXPECT_TRUE(tools->IsPopup());
    EXPECT_TRUE(b->GetHost()->HasDevTools());
    QWindow *window = tevcef::windowOf(tools);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->parent()) << "a developer-tools window of its own";
    EXPECT_TRUE(waitFor([&] {
        return tools->GetMainFrame()->GetURL().toQString().startsWith("devtools:");
    })) << tools->GetMainFrame()->GetURL().ToString();

    b->GetHost()->ShowDevTools(CefWindowInfo(), client.get(), CefBrowserSettings(), CefPoint());
    waitFor([] { return false; }, 200);
    EXPECT_EQ(client->browsers.size(), 2u) << "a second request raises the same window";

    b->GetHost()->CloseDevTools();
    // HasDevTools is asked after the close has been reported, because closing takes effect later
    // than the call.
    ASSERT_TRUE(waitFor([&] { return client->isClosed(tools); }));
    EXPECT_FALSE(b->GetHost()->HasDevTools());
}

} // namespace
