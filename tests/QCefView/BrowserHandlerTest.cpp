/*
 * Drives a real engine through the life of its browsers: creation, pop-up tracking, close
 * requests, loss of the view and loss of the parent window. A recording subclass of the handler
 * notes browser ids in the engine's callbacks, and the tests wait until those lists reach an
 * expected length before comparing ids, because creation and closing complete asynchronously. In
 * the fixture the test browser sits in a plain window apart from the view that the handler reports
 * to, so either can be removed alone. Engine stops frame the tests: each begins by waiting for the
 * previous engine to end.
 */
#include "CCefManager.h"
#include "HostTestSupport.h"
#include "TestHttpServer.h"

#include "include/cef_browser.h"
#include "include/tev_engine.h"

#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using hosttest::HostWindow;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The real handler, recording the life-span callbacks the engine makes.
class RecordingHandler : public QCefViewBrowserHandler
{
public:
    explicit RecordingHandler(QCefView *view) : QCefViewBrowserHandler(view) { }

    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override
    {
        // Recorded before forwarding, so the entry exists while the base class runs. Both lists
        // grow together: the same index in created and popup describes one browser.
        created.push_back(browser->GetIdentifier());
        popup.push_back(browser->IsPopup());
        QCefViewBrowserHandler::OnAfterCreated(browser);
    }
    bool DoClose(CefRefPtr<CefBrowser> browser) override
    {
        // The base class runs first here because its answer is what gets recorded. True means the
        // close is handled by the host and the engine must not go on; false lets the engine close
        // the browser itself.
        const bool handled = QCefViewBrowserHandler::DoClose(browser);
        doClose.push_back({ browser->GetIdentifier(), handled });
        return handled;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override
    {
        closed.push_back(browser->GetIdentifier());
        QCefViewBrowserHandler::OnBeforeClose(browser);
    }

    // Ids in creation order. With the opener page, index 0 is the main browser and later entries
    // are pop-ups, since its script can run only once it exists.
    std::vector<int> created;
    std::vector<bool> popup;
    std::vector<std::pair<int, bool>> doClose;
    std::vector<int> closed;
};

// Pages: an opener that opens two pop-ups per hash change, and pop-ups that may close
// themselves. The pop-up path is one of the download addresses, which are always let through.
const char kPopupPath[] = "/api/loading/manage/packagelist/downLoad";

// Server, host window, hook view and parent window are ready before a test body starts; the
// handler is left to the test, because some need a different view behind it.
class BrowserHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        // The hash drives the script. With "#1" it opens "?n=1a" in a window named "a1" and
        // "?n=1b" in "b1"; with "#2" the second address also gets "&close". The window names
        // change with the hash, so a later round opens new pop-ups instead of reusing open ones.
        // Without a hash nothing opens.
        server.setReply(
            "/opener",
            TestHttpReply::html(QByteArray("<html><title>opener</title><script>"
                                           "function openTwo(){var n=location.hash.substr(1);"
                                           "if(!n)return;"
                                           "window.open('")
                                + kPopupPath + "?n='+n+'a','a'+n);window.open('" + kPopupPath
                                + "?n='+n+'b'+(n=='2'?'&close':''),'b'+n);}"
                                  "onhashchange=openTwo;onload=openTwo;"
                                  "</script></html>"));
        // A pop-up closes itself only when its query contains "close", 200 ms after its script
        // runs; the others stay until something else closes them.
        server.setReply(kPopupPath,
                        TestHttpReply::html("<html><title>popup</title><script>"
                                            "if(location.search.indexOf('close')>=0)"
                                            "setTimeout(function(){window.close()},200);"
                                            "</script></html>"));
        server.setReply("/page", TestHttpReply::html("<html><title>page</title></html>"));

        // Paired with the release in TearDown, which comes after the windows are gone, so this
        // reference is the last one the fixture gives back before it waits for the engine to stop.
        CCefManager::getInstance()->AddBrowserRefCount();
        host.reset(new HostWindow());
        hookView = host->addView(QStringLiteral("about:blank"));
        parent.reset(new QWindow());
        parent->resize(400, 300);
        parent->show();
    }
    void TearDown() override
    {
        // The order matters: the test's hold on the handler goes first, then the window around the
        // test browsers, then the views, then the extra reference. Resetting a parent that the
        // test has already reset does nothing.
        handler = nullptr;
        parent.reset();
        host.reset();
        CCefManager::getInstance()->ReleaseBrowserRefCount();
        EXPECT_TRUE(hosttest::waitForEngineStop());
    }

    // Requests a browser of `client` inside `window`.
    void createBrowser(CefRefPtr<CefClient> client, QWindow *window, const QString &url)
    {
        CefWindowInfo info;
        // Asking for winId makes Qt create the native window if there is none yet. The browser
        // becomes its child, which is why destroying that window ends the browser.
        info.parent_view = window->winId();
        info.width = 400;
        info.height = 300;
        CefBrowserSettings settings;
        // True means only that the request was accepted; the browser appears later, so callers
        // wait on the created list or on GetBrowser. A failed assertion leaves just this helper,
        // not the calling test.
        ASSERT_TRUE(
            CefBrowserHost::CreateBrowser(info, client, url.toStdString(), settings, nullptr));
    }

    // Declared first and therefore destroyed last, so it outlives the windows whose pages it
    // serves.
    TestHttpServer server;
    std::unique_ptr<HostWindow> host;
    PTevCefView *hookView = nullptr;
    std::unique_ptr<QWindow> parent;
    CefRefPtr<RecordingHandler> handler;
};

} // namespace

TEST_F(BrowserHandler, TracksPopupsAndClosesThemInCreationOrder)
{
    handler = new RecordingHandler(hookView);
    createBrowser(handler, parent.get(), server.url("/opener#1"));
    // Three is the main browser plus the two pop-ups of "#1".
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->created.size() == 3; }));
    const int mainId = handler->created[0];
    ASSERT_TRUE(handler->GetBrowser());
    EXPECT_EQ(handler->GetBrowser()->GetIdentifier(), mainId);
    EXPECT_EQ(handler->GetBrowserId(), mainId);
    EXPECT_TRUE(handler->popup[1]);
    EXPECT_TRUE(handler->popup[2]);

    // From another thread the request hops to the UI thread; nothing closes before that.
    std::thread worker([&]() { handler->CloseAllPopupBrowsers(true); });
    // Joined before any wait, so the UI loop has had no turn when the next check runs and the
    // queued request is still pending.
    worker.join();
    EXPECT_TRUE(handler->closed.empty());
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 2; }));
    EXPECT_EQ(handler->closed, (std::vector<int>{ handler->created[1], handler->created[2] }));
    for (const auto &call : handler->doClose)
        EXPECT_FALSE(call.second) << "a pop-up closes without the host";
    // Closing only the pop-ups must not mark the main browser as closing.
    EXPECT_FALSE(handler->IsClosing());

    // Two more; the second closes itself and leaves the list.
    handler->GetBrowser()->GetMainFrame()->LoadURL(server.url("/opener#2").toStdString());
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->created.size() == 5; }));
    const int third = handler->created[3];
    const int selfClosing = handler->created[4];
    // Two closes from the first round plus the self-closing pop-up make three.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 3; }));
    EXPECT_EQ(handler->closed.back(), selfClosing);

    // The parent window goes: the main browser ends and takes the listed pop-up with it.
    parent.reset();
    // The total is now 2 + 1 + 2. The main browser comes first, at index 3, because its end is
    // what triggers the close of the remaining pop-up.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 5; }));
    EXPECT_EQ(handler->closed[3], mainId);
    EXPECT_EQ(handler->closed[4], third);
    EXPECT_FALSE(handler->GetBrowser());
    // The id outlives the browser reference, so it can still be read after the close.
    EXPECT_EQ(handler->GetBrowserId(), mainId);
    // The wait above returns as soon as the fifth close arrives; the extra time lets a repeated
    // callback show up.
    hosttest::spinFor(200);
    EXPECT_EQ(handler->closed.size(), 5u) << "no browser closes twice";
}

// Close-all from another thread: pop-ups close, the main browser asks its living view first; with
// no view left it closes too.
TEST_F(BrowserHandler, CloseAllBrowsersClosesPopupsAndAsksTheHostForTheMainBrowser)
{
    QSignalSpy tabClose(hookView, SIGNAL(onTabClose()));
    handler = new RecordingHandler(hookView);
    createBrowser(handler, parent.get(), server.url("/opener#1"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->created.size() == 3; }));
    const int mainId = handler->created[0];

    std::thread worker([&]() { handler->CloseAllBrowsers(true); });
    worker.join();
    EXPECT_TRUE(handler->doClose.empty()) << "nothing happens before the UI thread runs it";
    // Two separate waits, because the test fixes no order between the pop-ups' closes and the
    // view's signal.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 2; }));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return tabClose.count() == 1; }));
    EXPECT_EQ(handler->closed, (std::vector<int>{ handler->created[1], handler->created[2] }));
    EXPECT_TRUE(handler->IsClosing());
    hosttest::spinFor(300);
    EXPECT_EQ(handler->closed.size(), 2u) << "the living view's host closes the main browser";
    // Closing is only announced at this point: the flag is set, yet the handler still holds its
    // browser.
    ASSERT_TRUE(handler->GetBrowser());

    // With the host detached nobody is left to ask, so the same call now ends the main browser.
    // This time it is made directly on the UI thread, and the signal count stays at one.
    handler->setHostWidget(nullptr);
    handler->CloseAllBrowsers(true);
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 3; }));
    EXPECT_EQ(handler->closed.back(), mainId);
    EXPECT_FALSE(handler->GetBrowser());
    EXPECT_EQ(tabClose.count(), 1);
}

TEST_F(BrowserHandler, DoCloseOfTheMainBrowserLeavesClosingToTheHost)
{
    QSignalSpy tabClose(hookView, SIGNAL(onTabClose()));
    handler = new RecordingHandler(hookView);
    createBrowser(handler, parent.get(), server.url("/page"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->GetBrowser(); }));
    const int mainId = handler->GetBrowserId();

    // The unforced form goes through DoClose, the callback under test.
    handler->GetBrowser()->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(hosttest::waitUntil([&]() { return !handler->doClose.empty(); }));
    // True stops the engine's own close, so the browser survives the 300 ms below until its parent
    // window is destroyed.
    EXPECT_EQ(handler->doClose[0], std::make_pair(mainId, true));
    EXPECT_EQ(tabClose.count(), 1);
    EXPECT_TRUE(handler->IsClosing());
    hosttest::spinFor(300);
    EXPECT_TRUE(handler->closed.empty()) << "the host closes the browser with its window";

    parent.reset();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 1; }));
    EXPECT_FALSE(handler->GetBrowser());
    // The close that follows the window's end must not ask the view a second time.
    EXPECT_EQ(tabClose.count(), 1);
}

TEST_F(BrowserHandler, DoCloseWithTheViewGoneLetsTheEngineClose)
{
    QCefView *gone = host->addView(QStringLiteral("about:blank"));
    handler = new RecordingHandler(gone);
    createBrowser(handler, parent.get(), server.url("/page"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->GetBrowser(); }));
    // The browser lives in the other window and keeps running, while the handler has to notice
    // that its view no longer exists.
    delete gone;

    handler->GetBrowser()->GetHost()->CloseBrowser(false);
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 1; }));
    ASSERT_EQ(handler->doClose.size(), 1u);
    // False hands the close back to the engine. The handler is still marked as closing, although
    // there was no view to signal.
    EXPECT_FALSE(handler->doClose[0].second);
    EXPECT_TRUE(handler->IsClosing());
    EXPECT_FALSE(handler->GetBrowser());
}

TEST_F(BrowserHandler, ASecondNonPopupBrowserIsNeitherTrackedNorClosed)
{
    handler = new RecordingHandler(hookView);
    QWindow otherParent;
    otherParent.resize(400, 300);
    otherParent.show();
    createBrowser(handler, parent.get(), server.url("/page"));
    // The first browser must exist before the second is requested, otherwise either could become
    // the main one.
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->created.size() == 1; }));
    createBrowser(handler, &otherParent, server.url("/page"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->created.size() == 2; }));
    const int mainId = handler->created[0];
    EXPECT_FALSE(handler->popup[1]);
    EXPECT_EQ(handler->GetBrowserId(), mainId);

    parent.reset();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return !handler->closed.empty(); }));
    hosttest::spinFor(300);
    // The second browser stays open: unlike a tracked pop-up, it does not end with the main
    // browser.
    EXPECT_EQ(handler->closed, std::vector<int>{ mainId });

    // This destroys the native window while the QWindow object lives on to the end of the scope.
    // The callback is still recorded for the untracked browser.
    otherParent.destroy();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return handler->closed.size() == 2; }));
}

// The program's tab close: the page asks to close, the host deletes the view, the browser ends
// and only then the engine stops.
TEST(TabClose, ClosedTabEndsItsBrowserBeforeTheEngineStops)
{
    ASSERT_TRUE(hosttest::waitForEngineStop());
    TestHttpServer server;
    ASSERT_TRUE(server.start());
    server.setReply("/closing",
                    TestHttpReply::html("<html><title>closing</title><script>"
                                        "setTimeout(function(){window.close()},300);"
                                        "</script></html>"));
    HostWindow host;
    PTevCefView *view = host.addView(server.url("/closing"));
    QSignalSpy tabClose(view, SIGNAL(onTabClose()));
    ASSERT_TRUE(hosttest::waitForBrowser(view));
    // Holding a reference keeps the handler alive after the view is deleted, so its state can be
    // checked once the engine has stopped.
    CefRefPtr<QCefViewBrowserHandler> handler = hosttest::handlerOf(view);

    ASSERT_TRUE(hosttest::waitUntil([&]() { return tabClose.count() == 1; }));
    EXPECT_TRUE(handler->IsClosing());
    EXPECT_TRUE(handler->GetBrowser()) << "the host closes it";

    // The last window is gone, but its browser is still closing: the engine waits for it.
    delete view;
    EXPECT_EQ(CCefManager::getInstance()->browserRefCount(), 0);
    EXPECT_TRUE(tevcef::isRunning());
    ASSERT_TRUE(hosttest::waitForEngineStop());
    EXPECT_FALSE(tevcef::isRunning());
    EXPECT_FALSE(handler->GetBrowser()) << "the browser reported its close";
    EXPECT_EQ(CCefManager::getInstance()->openBrowserCount(), 0);
}
