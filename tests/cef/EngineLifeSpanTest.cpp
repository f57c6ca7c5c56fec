// Pop-ups, the close protocol and the end of a browser with its parent window.

#include "EngineTestSupport.h"

#include <QGridLayout>
#include <QPointer>
#include <QQmlEngine>
#include <QStackedWidget>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace enginetest;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Follows browsers from creation to their end: pop-ups that are cancelled or allowed, the DoClose
// and OnBeforeClose steps, and views that live inside windows and widgets. The order of closing is
// read from the client's event list, which tests clear first when they compare it as a whole.
// Closing is asynchronous, so a test waits for isClosed before it checks what is left. Where
// nothing should happen there is no event to wait for, and a fixed pause is used instead.
class EngineLifeSpan : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        server.setReply("/popup", TestHttpReply::html("<html><title>Popup</title></html>"));
    }
};

TEST_F(EngineLifeSpan, CancelledPopupIsNeverCreated)
{
    // Returning true cancels the pop-up; the client still records the request, which is how the
    // test sees it.
    client->cancelPopup = [](const QString &) { return true; };
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    const QString target = server.url("/popup?x=1");
    b->GetMainFrame()->ExecuteJavaScript("window.open('" + target + "', 'side')", CefString(), 0);
    ASSERT_TRUE(waitFor([&] { return !client->popups.empty(); }));
    EXPECT_EQ(client->popups[0].url, target);
    // A browser created by mistake would turn up only later, so the event loop gets 300 ms before
    // the counts are checked.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(client->browsers.size(), 1u);
    EXPECT_EQ(server.requestCount("/popup"), 0);
}

TEST_F(EngineLifeSpan, PopupsReportTheFrameNameThePageGave)
{
    server.setReply("/opener",
                    TestHttpReply::html("<html><body><a id=\"l\" target=\"report\" "
                                        "href=\"/popup?link\">link</a></body></html>"));
    // With the pop-ups cancelled the opener stays the only browser, and the same page can make the
    // calls one after another.
    client->cancelPopup = [](const QString &) { return true; };
    CefRefPtr<CefBrowser> b = loaded("/opener");
    ASSERT_TRUE(b);
    struct Case
    {
        const char *script;
        const char *path;
        const char *frameName;
    };
    // The name is the one the page gave: "side" and the link's "report" are passed on, while a
    // missing name and the keyword "_blank" are both reported as empty.
    const Case cases[] = {
        { "window.open('/popup?named', 'side')", "/popup?named", "side" },
        { "window.open('/popup?plain')", "/popup?plain", "" },
        { "window.open('/popup?blank', '_blank', 'width=300')", "/popup?blank", "" },
        { "document.getElementById('l').click()", "/popup?link", "report" },
        // The same target again, without a name: the earlier name was used up.
        { "window.open('/popup?named')", "/popup?named", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        // Taken before the script runs, so the wait ends on a new entry and back() belongs to this
        // case. The entries of earlier cases stay in the list.
        const size_t before = client->popups.size();
        run(b, c.script);
        ASSERT_TRUE(waitFor([&] { return client->popups.size() > before; }));
        EXPECT_EQ(client->popups.back().url, server.url(c.path));
        EXPECT_EQ(client->popups.back().frameName, QString::fromLatin1(c.frameName));
    }
    EXPECT_EQ(client->browsers.size(), 1u);
}

TEST_F(EngineLifeSpan, AllowedPopupIsABrowserOfTheSameClient)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    const QString target = server.url("/popup");
    // The window features matter: asking for a width makes this a separate pop-up window, which is
    // what the disposition check further down expects.
    b->GetMainFrame()->ExecuteJavaScript("window.open('" + target + "', '_blank', 'width=300')",
                                         CefString(), 0);
    ASSERT_TRUE(waitFor([&] { return client->browsers.size() == 2; }));
    CefRefPtr<CefBrowser> popup = client->browsers[1];
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_FALSE(popup->IsSame(b));
    // The cast makes both sides CefClient pointers, so the same object is compared by the same
    // base address.
    EXPECT_EQ(popup->GetHost()->GetClient().get(), static_cast<CefClient *>(client.get()));
    EXPECT_EQ(tevcef::openerOf(popup)->GetIdentifier(), b->GetIdentifier());
    ASSERT_TRUE(waitFor([&] { return client->titles.contains("Popup"); }));
    EXPECT_EQ(popup->GetMainFrame()->GetURL().toQString(), target);
    ASSERT_EQ(client->popups.size(), 1u);
    EXPECT_EQ(client->popups[0].url, target);
    EXPECT_EQ(client->popups[0].disposition, int(WOD_NEW_POPUP));

    // The page closes its pop-up: asked through DoClose, then gone.
    client->events.clear();
    popup->GetMainFrame()->ExecuteJavaScript("window.close()", CefString(), 0);
    ASSERT_TRUE(waitFor([&] { return client->isClosed(popup); }));
    EXPECT_LT(client->events.indexOf(QStringLiteral("doClose:%1").arg(popup->GetIdentifier())),
              client->events.indexOf(QStringLiteral("beforeClose:%1").arg(popup->GetIdentifier())));
}

struct CloseCase
{
    const char *name;
    bool force;
};

TEST_F(EngineLifeSpan, CloseBrowserAsksDoCloseThenCloses)
{
    for (const CloseCase c :
         { CloseCase{ "force", true }, CloseCase{ "with unload handlers", false } }) {
        SCOPED_TRACE(c.name);
        CefRefPtr<CefBrowser> b = loaded("/ok");
        ASSERT_TRUE(b);
        const int id = b->GetIdentifier();
        client->events.clear();
        b->GetHost()->CloseBrowser(c.force);
        // No event loop has turned since the call, so an entry here would mean that DoClose ran
        // inside CloseBrowser, under the caller's feet.
        EXPECT_TRUE(client->events.isEmpty()) << "CloseBrowser returns before the protocol runs";
        ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
        // The whole list is compared, so an additional or repeated event fails as well as a wrong
        // order.
        EXPECT_EQ(client->events,
                  QStringList({ QStringLiteral("doClose:%1").arg(id),
                                QStringLiteral("beforeClose:%1").arg(id) }));
        // The engine forgets the id, but the reference held here keeps the object itself alive,
        // and its methods must still give an answer.
        EXPECT_FALSE(tevcef::browserById(id));
        EXPECT_FALSE(b->GetMainFrame()->IsValid());
        EXPECT_FALSE(b->CanGoBack()) << "a closed browser answers without its view";
    }
}

TEST_F(EngineLifeSpan, HostClosingWaitsForTheParentWindow)
{
    auto host = makeHostWindow();
    // True from DoClose means that the client takes over the closing: the engine then leaves the
    // browser open until its parent window goes.
    client->doCloseResult = true;
    CefRefPtr<CefBrowser> b = loaded("/ok", host.get());
    ASSERT_TRUE(b);
    QWindow *view = tevcef::windowOf(b);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parent(), host.get());
    EXPECT_EQ(view->size(), host->size());
    host->resize(500, 320);
    // The view follows its parent without a call from the client; the resize reaches it through
    // the event loop, hence the wait.
    EXPECT_TRUE(waitFor([&] { return view->size() == QSize(500, 320); }));

    const int id = b->GetIdentifier();
    b->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(waitFor([&] { return client->count(QStringLiteral("doClose:%1").arg(id)) == 1; }));
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(client->isClosed(b)) << "DoClose answered true: the host closes";

    // Destroying the parent completes the close that was begun above. DoClose has already been
    // answered, so its count must stay at 1.
    host.reset();
    ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
    EXPECT_EQ(client->count(QStringLiteral("doClose:%1").arg(id)), 1);
}

TEST_F(EngineLifeSpan, DestroyedParentEndsTheBrowserWithoutDoClose)
{
    auto host = makeHostWindow();
    CefRefPtr<CefBrowser> b = loaded("/ok", host.get());
    ASSERT_TRUE(b);
    const int id = b->GetIdentifier();
    client->events.clear();
    host.reset();
    ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
    // With the parent already gone there is nothing left to ask, so the list holds beforeClose
    // alone.
    EXPECT_EQ(client->events, QStringList({ QStringLiteral("beforeClose:%1").arg(id) }));
}

TEST_F(EngineLifeSpan, AddressReadBetweenTheViewsEndAndTheBrowsersEndIsEmpty)
{
    // The view's window deleted by someone else at once (as a window container deletes the
    // window it holds): the browser's own end runs later. What is read of it in between
    // (another page's request asks every browser for its address) reads no deleted view, and
    // the browser still ends.
    auto host = makeHostWindow();
    CefRefPtr<CefBrowser> b = loaded("/ok", host.get());
    ASSERT_TRUE(b);
    ASSERT_FALSE(b->GetMainFrame()->GetURL().ToString().empty());
    delete tevcef::windowOf(b);
    // Read before the event loop turns again: the view is deleted but the browser's own end has
    // not run, so the address has to come back empty instead of being read from the view.
    EXPECT_TRUE(b->GetMainFrame()->GetURL().ToString().empty());
    auto other = makeHostWindow();
    // Loading turns the event loop and makes requests while the first browser is between the two
    // ends.
    EXPECT_TRUE(loaded("/ok", other.get())) << "a page loads while the first browser ends";
    ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
}

// A client that deletes the browser's parent window as soon as it hears of the end.
class ParentDeletingClient : public RecordingClient
{
public:
    std::unique_ptr<QWindow> host;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        // The end is recorded first, since the tests wait for that record.
        RecordingClient::OnBeforeClose(browser);
        // A QWindow deletes its children, so a view that was still a child of this window would be
        // deleted here, in the middle of the engine's callback.
        host.reset();
    }
};

TEST_F(EngineLifeSpan, ParentDeletedInOnBeforeCloseLeavesTheViewToTheEngine)
{
    struct Case
    {
        const char *name;
        std::function<void(CefRefPtr<CefBrowser>)> close;
    };
    const Case cases[] = {
        { "CloseBrowser", [](CefRefPtr<CefBrowser> b) { b->GetHost()->CloseBrowser(true); } },
        // The end comes from inside the view's own close request.
        { "window.close",
          [](CefRefPtr<CefBrowser> b) {
              b->GetMainFrame()->ExecuteJavaScript("window.close()", CefString(), 0);
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Client and parent window are made anew for each case, because the callback deletes the
        // window and the load count has to start from 0.
        CefRefPtr<ParentDeletingClient> deleting = new ParentDeletingClient;
        deleting->host = makeHostWindow();
        CefRefPtr<CefBrowser> b
            = createBrowser(deleting.get(), server.url("/ok"), deleting->host.get());
        ASSERT_TRUE(b);
        ASSERT_TRUE(waitFor([&] { return deleting->count("loading:0") == 1; }));
        QPointer<QWindow> view = tevcef::windowOf(b);
        ASSERT_TRUE(view);
        c.close(b);
        ASSERT_TRUE(waitFor([&] { return deleting->isClosed(b); }));
        // Already gone when the wait ends: the window is deleted within the callback and not by
        // the test.
        EXPECT_FALSE(deleting->host);
        EXPECT_TRUE(waitFor([&] { return !view; })) << "the view goes later, with the browser";
    }
}

TEST_F(EngineLifeSpan, BrowserFillsAWindowInsideAWidgetContainer)
{
    // As a page view embeds it: a native window asked for its id first, then put in a widget.
    QWidget top;
    auto *layout = new QGridLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWindow;
    // Asking for the id creates the native window, so the browser can be given a parent that is
    // not yet part of any widget.
    host->winId();
    CefWindowInfo info;
    // Deliberately not the size the widget gets later: a view of 420 by 260 can then come only
    // from following its parent, not from these numbers.
    info.SetAsChild(host->winId(), 0, 0, 300, 200);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), server.url("/ok"),
                                              CefBrowserSettings(), nullptr));
    // The container takes ownership of the window, which is why it is held by a plain pointer and
    // never deleted here. The browser already exists at this point, so its view must survive the
    // move into the widget.
    layout->addWidget(QWidget::createWindowContainer(host, &top));
    top.resize(420, 260);
    top.show();
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    CefRefPtr<CefBrowser> b = client->main();
    QWindow *view = tevcef::windowOf(b);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parent(), host);
    EXPECT_TRUE(waitFor([&] { return view->size() == QSize(420, 260); }));
    top.resize(600, 300);
    EXPECT_TRUE(waitFor([&] { return view->size() == QSize(600, 300); }));
}

TEST_F(EngineLifeSpan, ViewInsideAHiddenWidgetShowsWithIt)
{
    // As the page view of a tool window not shown yet: its page loads, but nothing is drawn until
    // the window shows. A view the client hid meanwhile stays hidden.
    struct Case
    {
        bool hiddenByClient;
    };
    for (const Case &c : { Case{ false }, Case{ true } }) {
        SCOPED_TRACE(c.hiddenByClient ? "hidden by the client" : "shown with its parent");
        // A recorder for each case, since the wait for exactly one finished load would not hold
        // for a second browser on the same client.
        CefRefPtr<RecordingClient> recorder = new RecordingClient;
        QWidget top;
        auto *layout = new QGridLayout(&top);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *host = new QWindow;
        layout->addWidget(QWidget::createWindowContainer(host, &top));
        top.resize(420, 260);
        CefWindowInfo info;
        info.SetAsChild(host->winId(), 0, 0, 300, 200);
        ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, recorder.get(), server.url("/ok"),
                                                  CefBrowserSettings(), nullptr));
        ASSERT_TRUE(waitFor([&] { return recorder->count("loading:0") == 1; }));
        CefRefPtr<CefBrowser> b = recorder->main();
        QPointer<QWindow> view = tevcef::windowOf(b);
        ASSERT_TRUE(view);
        // The load has finished, yet the view must not have appeared on its own as a separate
        // window.
        EXPECT_FALSE(view->isVisible());
        EXPECT_FALSE(view->isExposed());
        if (c.hiddenByClient)
            b->GetHost()->WasHidden(true);
        top.show();
        if (c.hiddenByClient) {
            // Waits until the parent is really on the screen; before that a hidden view would
            // prove nothing.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
            EXPECT_FALSE(view->isVisible());
        } else {
            EXPECT_TRUE(waitFor([&] { return view->isVisible() && view->isExposed(); }));
            EXPECT_TRUE(waitFor([&] { return view->size() == QSize(420, 260); }));
        }
        // These browsers do not belong to the fixture's client, so they are closed here, while the
        // widget that holds their view still exists.
        closeAll(recorder);
    }
}

TEST_F(EngineLifeSpan, ClosingBrowsersCollectTheViewsScriptGarbage)
{
    // A closed view leaves script objects that nothing refers to any more; the views' QML engine
    // would keep them, and what they hold, until something made it collect.
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    QQmlEngine *engine = qmlEngine(tevcef::webEngineViewOf(b));
    ASSERT_TRUE(engine);
    QPointer<QObject> garbage = new QObject;
    // An object without a parent that is handed over this way belongs to the script engine. The
    // returned value is dropped, so nothing refers to the object and the next collection may
    // delete it.
    engine->newQObject(garbage.data());
    // Makes sure the object can be collected at all; with C++ ownership the wait at the end could
    // never succeed.
    ASSERT_EQ(QQmlEngine::objectOwnership(garbage), QQmlEngine::JavaScriptOwnership);
    b->GetHost()->CloseBrowser(true);
    ASSERT_TRUE(waitFor([&] { return client->isClosed(b); }));
    // The test never asks for a collection itself, so the object can go only if closing the
    // browser brings one about.
    EXPECT_TRUE(waitFor([&] { return garbage.isNull(); }));
}

TEST_F(EngineLifeSpan, ViewOfABackgroundTabHidesAndItsPageKnows)
{
    // Two page views as tabs of a stacked widget: the one in the background hides (its page is
    // told so) and shows again when its tab comes back; a view its client hid stays hidden.
    server.setReply("/tab", TestHttpReply::html(
                                "<html><body><script>document.addEventListener('visibilitychange',"
                                " function () { var x = new XMLHttpRequest(); x.open('GET', "
                                "'/state?' + document.visibilityState); x.send(); });"
                                "</script></body></html>"));
    QStackedWidget stack;
    stack.resize(420, 260);
    QWindow *hosts[2];
    // A reference to the array element, so the new window is stored in hosts and not in a copy of
    // the pointer.
    for (QWindow *&host : hosts) {
        host = new QWindow;
        stack.addWidget(QWidget::createWindowContainer(host, &stack));
    }
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    CefWindowInfo info;
    info.SetAsChild(hosts[0]->winId(), 0, 0, 420, 260);
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), server.url("/tab"),
                                              CefBrowserSettings(), nullptr));
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    CefRefPtr<CefBrowser> b = client->main();
    QPointer<QWindow> view = tevcef::windowOf(b);
    ASSERT_TRUE(view);
    // The first tab has to be on the screen before the switch, as the page reports only changes of
    // its visibility.
    ASSERT_TRUE(waitFor([&] { return view->isExposed(); }));

    stack.setCurrentIndex(1);
    EXPECT_TRUE(waitFor([&] { return !view->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return server.requestCount("/state") == 1; }));
    // The page sends its state as the query, so this request was "/state?hidden". The count goes
    // by the path alone, which is why the later "/state?visible" raises it to 2.
    EXPECT_EQ(server.requests("/state").value(0).query, QByteArray("hidden"));

    stack.setCurrentIndex(0);
    EXPECT_TRUE(waitFor([&] { return view->isVisible() && view->isExposed(); }));
    EXPECT_TRUE(waitFor([&] { return server.requestCount("/state") == 2; }));
    EXPECT_EQ(server.requests("/state").value(1).query, QByteArray("visible"));

    stack.setCurrentIndex(1);
    EXPECT_TRUE(waitFor([&] { return !view->isVisible(); }));
    // Hidden by the client while the tab is in the background, so the view now has two reasons to
    // be hidden, and the return of the tab removes only one of them.
    b->GetHost()->WasHidden(true);
    stack.setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    // A view shown by mistake would appear only after the stack's own events, so the loop turns
    // for a while before the check.
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(view->isVisible());
}

TEST_F(EngineLifeSpan, CreateBrowserRefusesAnUnknownParent)
{
    CefWindowInfo info;
    info.parent_view = 0x7ffffff0;
    EXPECT_FALSE(CefBrowserHost::CreateBrowser(info, client.get(), server.url("/ok"),
                                               CefBrowserSettings(), nullptr));
    // The refusal comes before the client hears of a browser, so it has nothing to close
    // afterwards.
    EXPECT_TRUE(client->browsers.empty());
}

} // namespace
