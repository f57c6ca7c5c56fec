#include "CCefWindow.h"
#include "HostTestSupport.h"
#include "QsLog.h"
#include "QsLogDest.h"
#include "TestHttpServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using hosttest::HostWindow;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

QByteArray titledPage(const QByteArray &title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

class PageView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(hosttest::waitForEngineStop());
        ASSERT_TRUE(server.start());
        for (const char *name : { "a", "b", "first", "other" })
            server.setReply(QByteArray("/") + name, TestHttpReply::html(titledPage(name)));
        host.reset(new HostWindow());
    }
    void TearDown() override
    {
        host.reset();
        EXPECT_TRUE(hosttest::waitForEngineStop());
    }

    // Waits for the next load end and returns its status (-1 on timeout).
    static int nextLoadEnd(QSignalSpy &spy, int timeoutMs = 15000)
    {
        const int before = spy.count();
        if (!hosttest::waitUntil([&]() { return spy.count() > before; }, timeoutMs))
            return -1;
        return spy.at(before).at(0).toInt();
    }

    TestHttpServer server;
    std::unique_ptr<HostWindow> host;
};

} // namespace

TEST_F(PageView, LoadReportsAddressTitleAndLoadEnd)
{
    server.setReply("/hello", TestHttpReply::html(titledPage("Hello")));
    PTevCefView *view = host->addView(server.url("/hello"));
    QSignalSpy addresses(view, SIGNAL(addressChanged(QString)));
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));

    EXPECT_EQ(nextLoadEnd(loads), 200);
    EXPECT_TRUE(hosttest::waitForLast(titles, QStringLiteral("Hello")));
    ASSERT_GT(addresses.count(), 0);
    EXPECT_EQ(addresses.last().at(0).toString(), server.url("/hello"));

    // A missing page ends with its HTTP status.
    ASSERT_TRUE(hosttest::waitForBrowser(view));
    view->navigateToUrl(server.url("/missing"));
    EXPECT_EQ(nextLoadEnd(loads), 404);
    EXPECT_EQ(addresses.last().at(0).toString(), server.url("/missing"));
}

TEST_F(PageView, AnswersFalseAndDoesNothingBeforeTheBrowserExists)
{
    PTevCefView *view = host->addView(server.url("/first"));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));

    // The engine creates the browser later, on the event loop.
    EXPECT_NE(view->getCefWinId(), 0u);
    EXPECT_FALSE(hosttest::handlerOf(view)->GetBrowser());
    EXPECT_FALSE(view->browserCanGoBack());
    EXPECT_FALSE(view->browserCanGoForward());
    EXPECT_FALSE(view->browserIsLoading());
    view->navigateToUrl(server.url("/other"));
    view->browserGoBack();
    view->browserReload();
    view->SetZoomLevel(2.0);
    view->sendToWeb(QStringLiteral("{\"toDo\":\"x\"}"));
    hosttest::clearRecords();
    view->sendToWeb(QStringLiteral("UserId"), QStringLiteral("secret-free"));
    EXPECT_EQ(hosttest::recordsContaining(QStringLiteral(" sendToWeb UserId")).size(), 1);

    EXPECT_EQ(nextLoadEnd(loads), 200);
    EXPECT_TRUE(hosttest::waitForLast(titles, QStringLiteral("first")));
    for (const auto &request : server.requests())
        EXPECT_NE(request.path, QByteArray("/other"));
}

TEST_F(PageView, NavigationAndHistory)
{
    PTevCefView *view = host->addView(server.url("/a"));
    QSignalSpy loads(view, SIGNAL(loadEnd(int)));
    QSignalSpy addresses(view, SIGNAL(addressChanged(QString)));
    ASSERT_EQ(nextLoadEnd(loads), 200);
    ASSERT_TRUE(hosttest::waitForBrowser(view));
    EXPECT_FALSE(view->browserCanGoBack());

    view->navigateToUrl(server.url("/b"));
    ASSERT_EQ(nextLoadEnd(loads), 200);
    EXPECT_EQ(addresses.last().at(0).toString(), server.url("/b"));
    EXPECT_TRUE(view->browserCanGoBack());
    EXPECT_FALSE(view->browserCanGoForward());

    view->browserGoBack();
    ASSERT_TRUE(hosttest::waitForLast(addresses, server.url("/a")));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return view->browserCanGoForward(); }));

    view->browserGoForward();
    ASSERT_TRUE(hosttest::waitForLast(addresses, server.url("/b")));

    const auto countOf = [&](const QByteArray &path) {
        int n = 0;
        for (const auto &request : server.requests())
            n += request.path == path ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(hosttest::waitUntil([&]() { return !view->browserIsLoading(); }));
    const int before = countOf("/b");
    view->browserReload();
    ASSERT_TRUE(hosttest::waitUntil([&]() { return countOf("/b") > before; }));

    // A slow page is loading until stopped.
    TestHttpReply slow = TestHttpReply::html(titledPage("slow"));
    slow.delayMs = 5000;
    server.setReply("/slow", slow);
    view->navigateToUrl(server.url("/slow"));
    ASSERT_TRUE(hosttest::waitUntil([&]() { return view->browserIsLoading(); }));
    view->browserStopLoad();
    EXPECT_TRUE(hosttest::waitUntil([&]() { return !view->browserIsLoading(); }, 3000));

    // A document from a string is shown under the given address.
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    view->navigateToString(QStringLiteral("<html><title>from string</title></html>"),
                           server.url("/virtual"));
    ASSERT_TRUE(hosttest::waitForLast(titles, QStringLiteral("from string")));
    EXPECT_EQ(countOf("/virtual"), 0);
}

// The page reports its CSS width in the title; zoom changes it by the factor.
TEST_F(PageView, ZoomFactorsWithinBoundsAreApplied)
{
    server.setReply("/zoom",
                    TestHttpReply::html("<html><head><script>function report(){document.title='w'+"
                                        "window.innerWidth}onresize=report;onload=report;</script>"
                                        "</head><body>zoom</body></html>"));
    PTevCefView *view = host->addView(server.url("/zoom"));
    QSignalSpy titles(view, SIGNAL(titleChanged(QString)));
    QSignalSpy zoomReports(view, SIGNAL(pageZoomChanged(QString)));
    // Until the page sets its title the engine shows the address.
    ASSERT_TRUE(hosttest::waitUntil([&]() {
        return !titles.isEmpty() && titles.last().at(0).toString().startsWith(QLatin1Char('w'));
    }));
    ASSERT_TRUE(hosttest::waitForBrowser(view));
    const auto width = [&]() { return titles.last().at(0).toString().mid(1).toInt(); };
    const int base = width();
    ASSERT_GT(base, 100);

    const struct
    {
        double ignored; // set first, must change nothing
        double factor;
    } steps[] = { { 0, 2.0 }, { 5.01, 0.25 }, { 0.24, 5.0 }, { 100.0, 1.0 }, { -1.0, 0.5 } };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.factor);
        const int before = titles.count();
        if (step.ignored != 0)
            view->SetZoomLevel(step.ignored);
        view->SetZoomLevel(step.factor);
        const int expected = static_cast<int>(std::lround(base / step.factor));
        ASSERT_TRUE(hosttest::waitUntil([&]() { return std::abs(width() - expected) <= 1; }))
            << "width " << width() << ", expected " << expected;
        const double level = hosttest::handlerOf(view)->GetBrowser()->GetHost()->GetZoomLevel();
        EXPECT_NEAR(level, std::log(step.factor) / std::log(1.2), 1e-9);
        if (step.factor == 1.0) {
            EXPECT_EQ(level, 0.0);
        }
        // Only widths of the valid factor appeared in between.
        for (int i = before; i < titles.count(); ++i) {
            const int seen = titles.at(i).at(0).toString().mid(1).toInt();
            EXPECT_LE(std::abs(seen - expected), 1) << "intermediate width " << seen;
        }
    }
    EXPECT_EQ(zoomReports.count(), 0) << "SetZoomLevel reports nothing itself";
}

TEST_F(PageView, ProgramViewTakesNoFocusAndNamesItselfInPageMessages)
{
    PTevCefView *view = host->addView(server.url("/a"));
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);

    QSignalSpy messages(view,
                        SIGNAL(webMsgReceived(PTevCefView *, QString, QString, QString, QString)));
    QSignalSpy icons(view, SIGNAL(iconChanged(QList<QString>)));
    view->OnWebMsgReceived(QStringLiteral("http://x/"), QStringLiteral("m"), QStringLiteral("t"),
                           QStringLiteral("p"));
    view->onIconChange({ QStringLiteral("http://x/favicon.ico") });
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).value<PTevCefView *>(), view);
    EXPECT_EQ(messages.at(0).at(4).toString(), QStringLiteral("p"));
    EXPECT_EQ(icons.count(), 0);
}

namespace {

QStringList g_logLines;
void collectLine(const QString &line, QsLogging::Level)
{
    g_logLines.append(line);
}

} // namespace

// Focus and full-screen hooks write Trace lines named after the hook; only focus arriving and
// full screen become signals.
TEST_F(PageView, FocusAndFullscreenHooksWriteTraceLines)
{
    PTevCefView *view = host->addView(QStringLiteral("about:blank"));
    QSignalSpy gotFocus(view, SIGNAL(gotFocus()));
    QSignalSpy fullscreen(view, SIGNAL(fullscreenModeChanged(bool)));

    QsLogging::Logger &logger = QsLogging::Logger::instance();
    const QsLogging::Level level = logger.loggingLevel();
    QsLogging::DestinationPtr destination
        = QsLogging::DestinationFactory::MakeFunctorDestination(&collectLine);
    logger.addDestination(destination);
    g_logLines.clear();

    logger.setLoggingLevel(QsLogging::Error);
    view->onTakeFocus();
    EXPECT_TRUE(g_logLines.isEmpty()) << "Trace lines only at level Trace";

    logger.setLoggingLevel(QsLogging::Trace);
    view->onTakeFocus();
    view->onGotFocus();
    view->onFullscreenModeChange(true);
    view->onFullscreenModeChange(false);
    logger.removeDestination(destination);
    logger.setLoggingLevel(level);

    ASSERT_EQ(g_logLines.size(), 4);
    EXPECT_TRUE(g_logLines[0].contains(QLatin1String("@onTakeFocus] lose focus")))
        << g_logLines[0].toStdString();
    EXPECT_TRUE(g_logLines[1].contains(QLatin1String("@onGotFocus] get focus")));
    EXPECT_TRUE(g_logLines[2].contains(QLatin1String("@onFullscreenModeChange] fullscreen: true")));
    EXPECT_TRUE(g_logLines[3].contains(QLatin1String("fullscreen: false")));
    EXPECT_EQ(gotFocus.count(), 1);
    ASSERT_EQ(fullscreen.count(), 2);
    EXPECT_TRUE(fullscreen.at(0).at(0).toBool());
}

// Each native window records its view under its own id until it goes.
TEST_F(PageView, NativeWindowsRecordTheirViews)
{
    PTevCefView *first = host->addView(QStringLiteral("about:blank"));
    PTevCefView *second = host->addView(QStringLiteral("about:blank"));
    const unsigned long long firstId = first->getCefWinId();
    const unsigned long long secondId = second->getCefWinId();
    ASSERT_NE(firstId, secondId);
    EXPECT_EQ(CCefWindow::GetHostWidget(firstId).data(), first);
    EXPECT_EQ(CCefWindow::GetHostWidget(secondId).data(), second);

    delete first;
    EXPECT_TRUE(CCefWindow::GetHostWidget(firstId).isNull());
    EXPECT_EQ(CCefWindow::GetHostWidget(secondId).data(), second);
    EXPECT_TRUE(CCefWindow::GetHostWidget(0x7fffffffULL).isNull());
}
