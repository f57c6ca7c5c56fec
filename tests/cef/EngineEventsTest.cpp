// Display, focus and request callbacks, renderer termination and download pop-ups.

#include "EngineTestSupport.h"

#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <signal.h>

using namespace enginetest;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Triggers something in a page, its renderer or its host and checks what the recording client
// heard of it. Hooks on the client and replies on the server are set before the step that needs
// them, since the callbacks arrive later, from the event loop. For that reason the tests wait for
// a recorded entry before they read it. Hooks that capture locals of a test must not be called
// after that test's body has ended.
class EngineEvents : public EngineFixture
{
};

TEST_F(EngineEvents, ResourceRequestsOfThePageCanBeBlocked)
{
    server.setReply("/pics",
                    TestHttpReply::html("<html><body><img src='/a.png'><img src='/b.png'>"
                                        "</body></html>"));
    server.setReply("/a.png", TestHttpReply::text(200, "x", "image/png"));
    server.setReply("/b.png", TestHttpReply::text(200, "x", "image/png"));
    // Set before the page loads, because the images are requested during the load.
    client->blockResource = [](const QString &url) { return url.endsWith("/b.png"); };
    CefRefPtr<CefBrowser> b = loaded("/pics");
    ASSERT_TRUE(b);
    const QString id = QString::number(b->GetIdentifier());
    EXPECT_TRUE(client->resourceLoads.contains(id + " " + server.url("/a.png")));
    // The blocked image is still recorded: the client is asked about the request first, and the
    // refusal then keeps it from the server, whose count stays 0.
    EXPECT_TRUE(client->resourceLoads.contains(id + " " + server.url("/b.png")));
    EXPECT_EQ(server.requestCount("/a.png"), 1);
    EXPECT_EQ(server.requestCount("/b.png"), 0);
}

TEST_F(EngineEvents, ConsoleIconAndFullScreenReachTheDisplayHandler)
{
    server.setReply("/icon.png",
                    TestHttpReply::text(
                        200,
                        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
                                               "EQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
                        "image/png"));
    server.setReply(
        "/page",
        TestHttpReply::html("<html><head><link rel='icon' href='/icon.png'></head><body>"
                            "<script>console.warn('stock low');</script></body></html>"));
    CefRefPtr<CefBrowser> b = loaded("/page");
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return !client->consoleMessages.isEmpty(); }));
    // An entry reads severity, text, source address and line, joined by "|". The line is 1 because
    // the whole page is served as a single line.
    EXPECT_EQ(
        client->consoleMessages[0],
        QStringLiteral("%1|stock low|%2|1").arg(int(LOGSEVERITY_WARNING)).arg(server.url("/page")));
    ASSERT_TRUE(waitFor([&] { return !client->favicons.empty(); }));
    EXPECT_EQ(client->favicons.back(), std::vector<QString>({ server.url("/icon.png") }));

    // Full screen needs a user gesture: a click.
    b->GetMainFrame()->ExecuteJavaScript(
        "document.onclick = function() { document.documentElement.requestFullscreen(); }",
        CefString(), 0);
    QWindow *window = tevcef::windowOf(b);
    ASSERT_TRUE(window);
    // A condition that is never true makes this a plain pause with the event loop turning. It
    // gives the script time to install the click handler, as ExecuteJavaScript does not wait for
    // the page.
    waitFor([] { return false; }, 100);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return !client->fullscreen.empty(); }));
    EXPECT_TRUE(client->fullscreen[0]);
    b->GetMainFrame()->ExecuteJavaScript("document.exitFullscreen()", CefString(), 0);
    // One entry is recorded for each change, so the second one is the return from full screen.
    ASSERT_TRUE(waitFor([&] { return client->fullscreen.size() == 2; }));
    EXPECT_FALSE(client->fullscreen[1]);
}

// A handler may run a modal loop (a message box): it is called from the event loop, not from
// inside the view's own signal handler, so the browser can close and its view go meanwhile.
TEST_F(EngineEvents, AHandlerRunningAModalLoopOutlivesItsView)
{
    bool ran = false;
    QPointer<QWindow> view;
    client->addressChanged = [&](CefRefPtr<CefBrowser> browser, const QString &) {
        if (ran)
            return;
        // Set before the nested loop starts: another address change delivered inside that loop
        // would otherwise enter this code again and close the browser twice.
        ran = true;
        view = tevcef::windowOf(browser);
        ASSERT_TRUE(view);
        browser->GetHost()->CloseBrowser(true);
        // The loop runs inside the handler, so the view has to be deleted while this call is still
        // on the stack. The QPointer turns null at that moment.
        EXPECT_TRUE(tevtest::loopUntil([&] { return view.isNull(); }, 10000))
            << "the view was not deleted while the modal loop ran";
    };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return ran && client->isClosed(b); }));
    EXPECT_TRUE(view.isNull());
    // The hook refers to locals of this test while the client belongs to the fixture, so it is
    // removed before they go.
    client->addressChanged = nullptr;
}

TEST_F(EngineEvents, FocusMovesAreReported)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetHost()->SetFocus(true);
    ASSERT_TRUE(waitFor([&] { return client->gotFocus == 1; }));
    b->GetHost()->SetFocus(false);
    ASSERT_TRUE(waitFor([&] { return client->tookFocus == 1; }));
    b->GetHost()->SetFocus(true);
    // The counters add up over the test: 2 means that the focus was reported again after it had
    // been lost, not that the first report is still standing.
    ASSERT_TRUE(waitFor([&] { return client->gotFocus == 2; }));
}

TEST_F(EngineEvents, KilledRendererIsReportedAndAReloadWorks)
{
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    const qint64 pid = tevcef::webEngineViewOf(b)->property("renderProcessPid").toLongLong();
    // Must stop the test on 0 or less: kill() takes such values as process groups, and 0 would
    // signal the test's own group.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !client->terminations.empty(); }));
    // Chromium reports a renderer ended by a signal as crashed or killed.
    EXPECT_TRUE(client->terminations[0] == int(TS_PROCESS_WAS_KILLED)
                || client->terminations[0] == int(TS_PROCESS_CRASHED));
    // The first load left an entry here; without clearing it the wait after the reload would end
    // at once and check the old status.
    client->loadEnds.clear();
    b->Reload();
    ASSERT_TRUE(waitFor([&] { return !client->loadEnds.empty(); }));
    EXPECT_EQ(client->loadEnds[0], 200);
}

TEST_F(EngineEvents, DownloadPopupHasNoDocument)
{
    TestHttpReply file = TestHttpReply::text(200, "1,2\n", "text/csv");
    // Content-Disposition "attachment" makes the engine download the reply instead of showing it,
    // so the pop-up's only navigation never produces a page.
    file.headers.append(
        qMakePair(QByteArray("Content-Disposition"), QByteArray("attachment; filename=\"a.csv\"")));
    server.setReply("/api/export", file);
    // Removes its folder when it goes out of scope, so it has to live until the download is
    // finished and the file has been checked.
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath("a.csv");
    CefRefPtr<CefBrowser> downloadBrowser;
    // Continues straight to the given path; false means that no save dialog is shown.
    client->answerDownload
        = [&](CefRefPtr<CefBeforeDownloadCallback> cb) { cb->Continue(target, false); };
    CefRefPtr<CefBrowser> b = loaded("/ok");
    ASSERT_TRUE(b);
    b->GetMainFrame()->ExecuteJavaScript("window.open('" + server.url("/api/export") + "')",
                                         CefString(), 0);
    ASSERT_TRUE(waitFor([&] { return client->count("downloadComplete") == 1; }));
    ASSERT_EQ(client->browsers.size(), 2u);
    CefRefPtr<CefBrowser> popup = client->browsers[1];
    EXPECT_TRUE(popup->IsPopup());
    EXPECT_FALSE(popup->HasDocument()) << client->events.join(" ").toStdString();
    EXPECT_TRUE(b->HasDocument());
    EXPECT_TRUE(QFile::exists(target));
}

} // namespace
