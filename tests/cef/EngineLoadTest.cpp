// Loading, navigation decisions and load errors of real pages.

#include "EngineTestSupport.h"
#include "TestHttpServer.h"

#include "browser/engine_internal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace enginetest;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Loads pages from a local test server, and in one case from disk, then compares the callbacks
// recorded on the client with the expected ones. Control follows one pattern: start a load or
// click, spin in waitFor until a recorded event shows that the engine has reacted, then read the
// records. Those records pile up over the life of a client, so a test either clears them before
// the next action or waits for a higher count. The server's request counter gives the other half
// of the picture, namely whether a navigation went over the network at all. The URL fix-up table
// needs no browser and runs as a plain test.
class EngineLoad : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // One link per custom scheme, so a test can cancel the first and let the second through on
        // the same page.
        server.setReply(
            "/links",
            TestHttpReply::html("<html><body><a id='v' href='varlo://native/abc'>v</a>"
                                "<a id='c' href='chirratalk://chat?x=1'>c</a></body></html>"));
    }
};

// A path and the HTTP status the server answers it with; the same number is expected in loadEnds
// and in the loadEnd event.
struct StatusCase
{
    const char *path;
    int status;
};

// An HTTP error status is still a finished load: 404 and 500 arrive through loadEnd with their
// number, and loadErrors stays empty. Failures below HTTP take the other route, see
// FailedLoadsReportTheNetErrorAndTheErrorPageTitle.
TEST_F(EngineLoad, LoadEndCarriesTheHttpStatus)
{
    server.setReply("/missing",
                    TestHttpReply::text(404, "<html><title>Gone</title></html>", "text/html"));
    server.setReply("/boom", TestHttpReply::text(500, "<html>boom</html>", "text/html"));
    const StatusCase cases[] = { { "/ok", 200 }, { "/missing", 404 }, { "/boom", 500 } };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(c.path);
        // With the records emptied, a count of 1 for "loading:0" means this case's load has ended
        // and not the one before it.
        client->loadEnds.clear();
        client->events.clear();
        b->GetMainFrame()->LoadURL(server.url(QString::fromLatin1(c.path)));
        ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
        ASSERT_EQ(client->loadEnds.size(), 1u);
        EXPECT_EQ(client->loadEnds[0], c.status);
        EXPECT_TRUE(client->loadErrors.empty());
        // The whole list is compared, so an extra, missing or swapped event fails. For /missing
        // the fourth entry has to read "loadEnd:404".
        EXPECT_EQ(client->events,
                  QStringList({ "beforeBrowse", "loading:1", "loadStart",
                                QStringLiteral("loadEnd:%1").arg(c.status), "loading:0" }));
        EXPECT_TRUE(b->HasDocument());
    }
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/boom"));
    EXPECT_TRUE(b->CanGoBack());
    EXPECT_FALSE(b->CanGoForward());
}

// Each loading-state change carries the back and forward state the view had when that load
// started or ended.
TEST_F(EngineLoad, LoadingStatesCarryTheHistoryOfTheirMoment)
{
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    // Nothing is cleared in this test, so the awaited count grows from 1 to 4 and loadingStates
    // keeps the entries of all four loads.
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    b->GetMainFrame()->LoadURL(server.url("/other"));
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 2; }));
    b->GoBack();
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 3; }));
    b->GoForward();
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 4; }));
    // An entry reads loading, can go back, can go forward. A new load starts with the state of the
    // page being left: the second one begins as "1 0 0" and ends as "0 1 0". A history move
    // already starts with the state of its target: GoBack gives "1 0 1" and then "0 0 1".
    EXPECT_EQ(
        client->loadingStates,
        QStringList({ "1 0 0", "0 0 0", "1 0 0", "0 1 0", "1 0 1", "0 0 1", "1 1 0", "0 1 0" }));
}

TEST_F(EngineLoad, FirstPageLoadsAfterOnAfterCreated)
{
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return !client->loadEnds.empty(); }));
    // Guards the two index accesses below.
    ASSERT_GE(client->events.size(), 2);
    EXPECT_EQ(client->events[0], QStringLiteral("created:%1").arg(b->GetIdentifier()));
    EXPECT_EQ(client->events[1], QStringLiteral("beforeBrowse"));
    // The title is waited for by itself, because the end of the load does not promise that it has
    // been reported.
    EXPECT_TRUE(waitFor([&] { return client->titles.contains("Fine"); }));
    EXPECT_EQ(client->addresses.value(0), server.url("/ok"));
    EXPECT_FALSE(b->IsPopup());
    EXPECT_FALSE(b->IsLoading());
}

// One failing address with the error code and text expected for it. The name only labels the
// trace; the url is a QString because one of them is built at run time.
struct ErrorCase
{
    const char *name;
    QString url;
    int code;
    const char *text;
};

// A load that fails before any response gives a load error and no loadEnd. "loading:0" still
// arrives, which is why the wait can be the same as for a good load.
TEST_F(EngineLoad, FailedLoadsReportTheNetErrorAndTheErrorPageTitle)
{
    TestHttpServer closed;
    ASSERT_TRUE(closed.start());
    // Starting a server and stopping it again yields an address where nothing listens any more, so
    // connecting is refused.
    const QString refused = closed.url("/nothing");
    closed.stop();
    // The .invalid top-level domain is reserved and never resolves, which makes the second failure
    // independent of the network.
    const ErrorCase cases[] = {
        { "refused", refused, -102, "net::ERR_CONNECTION_REFUSED" },
        { "unknown host", "http://no-such-host.invalid/", -105, "net::ERR_NAME_NOT_RESOLVED" },
    };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        client->loadErrors.clear();
        client->loadEnds.clear();
        client->titles.clear();
        client->events.clear();
        b->GetMainFrame()->LoadURL(c.url);
        ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
        ASSERT_EQ(client->loadErrors.size(), 1u);
        EXPECT_EQ(client->loadErrors[0].code, c.code);
        EXPECT_EQ(client->loadErrors[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(client->loadErrors[0].url, c.url);
        EXPECT_TRUE(client->loadEnds.empty());
        // last() needs a non-empty list, so this has to stop the test rather than just record a
        // failure.
        ASSERT_FALSE(client->titles.isEmpty());
        EXPECT_TRUE(client->titles.last().startsWith("chrome-error://"))
            << client->titles.join(",").toStdString();
    }
}

// The text is shown as if it came from the address: GetURL returns that address and the load ends
// with 200, although no HTTP request was made for it.
TEST_F(EngineLoad, LoadStringShowsTheDocumentUnderTheGivenAddress)
{
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    client->events.clear();
    client->loadEnds.clear();
    // An address on the test server, so a real fetch would show up in requestCount at the end.
    const QString address = server.url("/shown-here");
    b->GetMainFrame()->LoadString("<html><body><h2>Failed to load</h2></body></html>", address);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    EXPECT_EQ(client->loadEnds, std::vector<int>({ 200 }));
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), address);
    EXPECT_EQ(client->addresses.last(), address);
    // Addresses and titles were not cleared, so both loops cover the browser's whole life. A data:
    // URL that appears even for a moment fails here.
    for (const QString &a : client->addresses)
        EXPECT_FALSE(a.startsWith("data:")) << a.toStdString();
    for (const QString &t : client->titles)
        EXPECT_FALSE(t.startsWith("data:")) << t.toStdString();
    EXPECT_EQ(server.requestCount("/shown-here"), 0) << "the string is not fetched from the server";
}

TEST_F(EngineLoad, CustomSchemeLinksReachOnBeforeBrowse)
{
    // Returning true cancels the navigation. Only the varlo link matches; the page itself and the
    // chirratalk link pass.
    client->cancelNavigation = [](const QString &url) { return url.startsWith("varlo://"); };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/links"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    const QString before = b->GetMainFrame()->GetURL().toQString();

    // Cancelled by the handler: ERR_ABORTED, the page stays.
    client->loadErrors.clear();
    run(b, "document.getElementById('v').click()");
    ASSERT_TRUE(waitFor([&] { return !client->loadErrors.empty(); }));
    EXPECT_EQ(client->beforeBrowse.last(), QStringLiteral("varlo://native/abc"));
    EXPECT_EQ(client->loadErrors[0].code, -3);
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), before);

    // Let through: no one handles the scheme.
    client->loadErrors.clear();
    // Both clicks reach beforeBrowse and both end in a load error; the code tells them apart, -3
    // for cancelled and -302 for a scheme without a handler.
    run(b, "document.getElementById('c').click()");
    ASSERT_TRUE(waitFor([&] { return !client->loadErrors.empty(); }));
    EXPECT_EQ(client->beforeBrowse.last(), QStringLiteral("chirratalk://chat?x=1"));
    EXPECT_EQ(client->loadErrors[0].code, -302);
    EXPECT_EQ(client->loadErrors[0].text, QStringLiteral("net::ERR_UNKNOWN_URL_SCHEME"));
}

TEST_F(EngineLoad, CancelledNavigationKeepsThePage)
{
    // Comparing the end of the URL leaves host and port out of it, and /ok still passes.
    client->cancelNavigation = [](const QString &url) { return url.endsWith("/blocked"); };
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/ok"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    b->GetMainFrame()->LoadURL(server.url("/blocked"));
    ASSERT_TRUE(waitFor([&] { return !client->loadErrors.empty(); }));
    EXPECT_EQ(client->loadErrors[0].code, -3);
    // The decision falls before the request is sent, so the server must not have seen the path.
    EXPECT_EQ(server.requestCount("/blocked"), 0);
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/ok"));
}

// Navigations inside an iframe are recorded in a list of their own, subFrameBrowse, so the wait is
// on that list and not on the main page's load.
TEST_F(EngineLoad, SubFrameNavigationsReachOnBeforeBrowse)
{
    client->cancelNavigation = [](const QString &url) { return url.startsWith("varlo://"); };
    server.setReply("/framed",
                    TestHttpReply::html("<html><body><iframe src='varlo://native/cam'></iframe>"
                                        "</body></html>"));
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/framed"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return !client->subFrameBrowse.isEmpty(); }));
    EXPECT_EQ(client->subFrameBrowse[0], QStringLiteral("varlo://native/cam"));
}

TEST_F(EngineLoad, ModifierClickAsksOnOpenUrlFromTab)
{
    // The link is a 200 by 100 block in the top left corner without a margin, so the click at 50,
    // 50 hits it whatever the font.
    server.setReply(
        "/link",
        TestHttpReply::html("<html><body style='margin:0'><a href='/next' style='display:block;"
                            "width:200px;height:100px'>next</a></body></html>"));
    CefRefPtr<CefBrowser> b = createBrowser(client, server.url("/link"));
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    QWindow *window = tevcef::windowOf(b);
    ASSERT_TRUE(window);
    QTest::mouseClick(window, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    ASSERT_TRUE(waitFor([&] { return !client->openFromTab.isEmpty(); }));
    // The record is the disposition as a number, a space and the URL; a click with Ctrl held asks
    // for a background tab.
    EXPECT_EQ(client->openFromTab[0],
              QStringLiteral("%1 %2").arg(int(WOD_NEW_BACKGROUND_TAB)).arg(server.url("/next")));
    // A condition that never holds makes waitFor a plain pause of 200 ms. A browser or request
    // started by mistake gets time to appear before the checks below.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(client->browsers.size(), 1u);
    EXPECT_TRUE(client->popups.empty());
    EXPECT_EQ(server.requestCount("/next"), 0) << "dropped: not loaded anywhere";
}

// Text as a user might type it, and the URL it has to become.
struct FixupCase
{
    const char *text;
    const char *url;
};

TEST(EngineUrlFixup, TextWithoutSchemeIsFixedUpLikeTheEngine)
{
    // The less obvious rows: "localhost:8080" must not be read as a scheme named localhost, outer
    // blanks are dropped, and a path gets its space as %20 and its # as %23, since a bare # would
    // begin a fragment. Text that already has a scheme stays as it is.
    const FixupCase cases[] = {
        { "example.invalid", "http://example.invalid" },
        { "  example.invalid/a?b=1  ", "http://example.invalid/a?b=1" },
        { "localhost:8080", "http://localhost:8080" },
        { "127.0.0.1:8080/x", "http://127.0.0.1:8080/x" },
        { "//example.invalid/x", "http://example.invalid/x" },
        { "/tmp/a b#c.html", "file:///tmp/a%20b%23c.html" },
        { "https://example.invalid/", "https://example.invalid/" },
        { "about:blank", "about:blank" },
        { "data:text/html,<p>x</p>", "data:text/html,<p>x</p>" },
        { "varlo://native/abc", "varlo://native/abc" },
        { "", "" },
    };
    for (const FixupCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides go through QUrl and come out fully encoded, so differences in spelling alone
        // do not count.
        EXPECT_EQ(tevcef::internal::fixedUpUrl(QString::fromUtf8(c.text)).toString(QUrl::FullyEncoded),
                  QUrl(QString::fromUtf8(c.url)).toString(QUrl::FullyEncoded));
    }
}

TEST_F(EngineLoad, BareHostAndAbsolutePathLoadTheirPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The space and the # check the path handling: read as a plain URL, the name would be cut off
    // at the #.
    const QString file = dir.filePath("local page #1.html");
    {
        // The inner block ends the QFile's life, which closes and flushes it before the engine
        // reads the page.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>Local file</title></head><body>x</body></html>");
    }
    const QString bare = server.url("/ok").mid(QStringLiteral("http://").size());
    // At creation and through LoadURL.
    CefRefPtr<CefBrowser> b = createBrowser(client, bare);
    ASSERT_TRUE(b);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    EXPECT_EQ(client->loadEnds, std::vector<int>({ 200 }));
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/ok"));
    client->events.clear();
    b->GetMainFrame()->LoadURL(file);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), QUrl::fromLocalFile(file).toString());
    EXPECT_TRUE(waitFor([&] { return client->titles.contains("Local file"); }));
    client->events.clear();
    b->GetMainFrame()->LoadURL(bare);
    ASSERT_TRUE(waitFor([&] { return client->count("loading:0") == 1; }));
    EXPECT_EQ(b->GetMainFrame()->GetURL().toQString(), server.url("/ok"));
    // One request at creation and one from the last LoadURL; the local file in between never
    // touches the server.
    EXPECT_EQ(server.requestCount("/ok"), 2);
}

} // namespace
