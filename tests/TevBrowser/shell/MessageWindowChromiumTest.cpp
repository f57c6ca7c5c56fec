/*
 * Tests the message pop-up on the real engine against a local HTTP server: its page, its size on
 * several screens, when it hides, when it reloads and where its page's pop-ups go. The server and
 * its address are set up before a window is built, because construction already starts the page
 * load. The tests also register a context, or deliberately none, before construction, since the
 * window connects to it at that moment. Sizes for other screens come from a child process that
 * prints one geometry line for its parent to compare.
 */
#include "HalviTestSupport.h"
#include "MessageWindow.h"
#include "PEnvUtil.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include "QCefView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace halvitest;
using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// "window=WxH label=WxH layout=x,y,WxH close=x,y" of a sized message window.
QString geometryLine(MessageWindow &window)
{
    // The children are looked up by object name and used without a null check, so these names must
    // stay the same as in the window's form.
    const auto *label = window.findChild<QLabel *>(QStringLiteral("label"));
    const auto *layout = window.findChild<QWidget *>(QStringLiteral("verticalLayoutWidget"));
    const auto *close = window.findChild<QPushButton *>(QStringLiteral("pushButton_Close"));
    const auto *frame = window.findChild<QWidget *>(QStringLiteral("frame"));
    return QStringLiteral("window=%1x%2 frame=%3x%4 label=%5x%6 layout=%7,%8,%9x%10 close=%11,%12")
        .arg(window.width())
        .arg(window.height())
        .arg(frame->width())
        .arg(frame->height())
        .arg(label->width())
        .arg(label->height())
        .arg(layout->x())
        .arg(layout->y())
        .arg(layout->width())
        .arg(layout->height())
        .arg(close->x())
        .arg(close->y());
}

class MessageWindowTest : public ::testing::Test
{
protected:
    // The host setting contains the port, which is known only once the server has started, so the
    // order of these steps is fixed.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setReply("/message", TestHttpReply::html("<title>messages</title><p>none</p>"));
        host
            = std::make_unique<ScopedEnv>("TEV_SERVERS_VARLOHOSTDAILY", server.hostPort().toUtf8());
    }

    // The daily server is reached over http, on the port its setting names.
    ScopedServerEnv serverEnv{ "daily" };
    TestHttpServer server;
    std::unique_ptr<ScopedEnv> host;
    // A member of the fixture, so it outlives the scoped registration and the window that each
    // test body creates.
    RecordingContext context;
};

TEST_F(MessageWindowTest, BuildsAHiddenPopupOnTheMessagePage)
{
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Message"));
    // Compares the whole set of flags as one number, so a flag that is added fails the test just
    // as one that is lost.
    EXPECT_EQ(int(window.windowFlags()), 0xC809);
    EXPECT_EQ(geometryLine(window),
              QStringLiteral("window=495x800 frame=495x800 label=491x39 layout=1,41,493x757 "
                             "close=455,9"));

    QCefView *view = pageViewOf(&window);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForBrowser(view));
    // The window is still hidden here: the page is requested by construction and not by the first
    // show().
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message") == 1; }));
    EXPECT_TRUE(waitUntil([&] { return mainUrl(view) == server.url("/message"); }));
    window.move(100, 100);
    window.show();
    screenshot(&window, QStringLiteral("MessageWindow"));
}

TEST_F(MessageWindowTest, SizeTable)
{
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A request of the available width less 10 is kept.
    window.setSize(area.width() - 10, 600);
    // On an area 1280 wide, 1270 stays 1270 although the clamped width would be 1260. The margin
    // is taken off when a request is too large and is not itself the limit.
    EXPECT_EQ(window.size(), QSize(area.width() - 10, 600));
    // The full available size is clamped to 20 and 50 pixels less.
    window.setSize(area.width(), area.height());
    // An area of 1280x1024, for example, gives 1260x974.
    EXPECT_EQ(window.size(), QSize(area.width() - 20, area.height() - 50));
}

TEST_F(MessageWindowTest, SizingLogsTheScale)
{
    ScopedContext registered(&context);
    // Installed before the window is built, because the constructor already sizes the window and
    // logs once.
    LogCapture log;
    MessageWindow window(nullptr);
    // 96 dpi: the scale 1 as a number, in the "g" form.
    EXPECT_EQ(str(log.messages().filter(QStringLiteral("nn=")).join('|')), "nn= 1");
    window.setSize(400, 300);
    // One line from the constructor and one from the call above.
    EXPECT_EQ(log.messages().filter(QStringLiteral("nn=")).size(), 2);
}

// Prints the geometry at this screen's size and dots per inch (run by SizesPerScreen).
TEST_F(MessageWindowTest, DISABLED_ChildGeometry)
{
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    printf("GEOMETRY %s\n", qPrintable(geometryLine(window)));
}

TEST_F(MessageWindowTest, SizesPerScreen)
{
    // At 72 dpi the scale is 0.75, so 495 becomes 371.25 and is cut to 371. The height is limited
    // before it is scaled: on a screen 700 high, 800 becomes 650 and then 487.5, cut to 487.
    // Scaling first would give 600, which needs no limit.
    expectChildGeometry(
        QStringLiteral("MessageWindowTest.DISABLED_ChildGeometry"),
        {
            { "1280x1024", "72",
              "window=371x600 frame=371x600 label=367x29 layout=1,41,369x566 close=341,6" },
            { "1280x700", "96",
              "window=495x650 frame=495x650 label=491x39 layout=1,41,493x607 close=455,9" },
            { "1280x700", "72",
              "window=371x487 frame=371x487 label=367x29 layout=1,41,369x453 close=341,6" },
        },
        { QStringLiteral("TEV_SERVERS_VARLOHOSTDAILY=") + server.hostPort() });
}

TEST_F(MessageWindowTest, HidesWhenDeactivatedOrClosed)
{
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // sendEvent() delivers the event before it returns, so the result can be checked at once and
    // without help from the window system.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(window.isVisible());

    // Another window of the program taking the activation hides it too.
    window.show();
    window.activateWindow();
    // The window must really hold the activation first, or the other window would have nothing to
    // take from it and no deactivation would follow.
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5000));
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5000));

    window.show();
    auto *close = window.findChild<QPushButton *>(QStringLiteral("pushButton_Close"));
    close->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(MessageWindowTest, FreshReloadsOnlyALoadedPage)
{
    // The first load is slow: a refresh while it runs must not start another.
    TestHttpReply slow = TestHttpReply::html("<title>messages</title>");
    // Long enough for the checks below to find the page still loading when fresh() is called.
    slow.delayMs = 1500;
    server.setReply("/message", slow);
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    QCefView *view = pageViewOf(&window);
    ASSERT_TRUE(waitForBrowser(view));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/message") == 1; }));
    ASSERT_TRUE(view->browserIsLoading());
    window.fresh();
    // Waits for the slow load to end and then a little longer, so that a refresh that was merely
    // postponed would also show up in the count.
    ASSERT_TRUE(waitUntil([&] { return !view->browserIsLoading(); }));
    spinFor(300);
    EXPECT_EQ(server.requestCount("/message"), 1);

    // Goes back to a quick reply, so the second request is not held up by the delay.
    server.setReply("/message", TestHttpReply::html("<title>messages</title>"));
    window.fresh();
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/message") == 2; }));
}

TEST_F(MessageWindowTest, PopupsReachTheRegisteredContext)
{
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    window.show();
    QCefView *view = pageViewOf(&window);
    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    runScript(view, QStringLiteral("window.open('/message/detail?id=7', 'detail')"));
    ASSERT_TRUE(waitUntil([&] { return !context.popups.isEmpty(); }));
    // The script gave a relative address; the context receives it already resolved to a full one.
    EXPECT_EQ(context.popups.first().first.toStdString(),
              server.url("/message/detail?id=7").toStdString());
    EXPECT_EQ(context.popups.first().second.toStdString(), "detail");
}

TEST_F(MessageWindowTest, WithoutAContextPopupsAreDropped)
{
    ScopedContext registered(nullptr);
    MessageWindow window(nullptr);
    window.show();
    // A context registered after construction is not connected to this window.
    ScopedContext later(&context);
    QCefView *view = pageViewOf(&window);
    QSignalSpy loaded(view, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    runScript(view, QStringLiteral("window.open('/message/detail?id=8')"));
    // Nothing signals that a pop-up was dropped, so the test allows time for one to arrive before
    // it looks.
    spinFor(500);
    EXPECT_TRUE(context.popups.isEmpty());
    // The dropped pop-up must not be loaded in the message page itself either.
    EXPECT_EQ(mainUrl(view), server.url("/message"));
}

TEST_F(MessageWindowTest, UnconfiguredServerLoadsNothing)
{
    // Set after SetUp(), so it replaces the server's address for this test and gives it back when
    // the body ends.
    ScopedEnv none("TEV_SERVERS_VARLOHOSTDAILY", "");
    ScopedContext registered(&context);
    MessageWindow window(nullptr);
    QCefView *view = pageViewOf(&window);
    ASSERT_TRUE(waitForBrowser(view));
    spinFor(300);
    // The browser exists all the same, but it must not fall back to a local file, and the server
    // must see no request.
    EXPECT_FALSE(mainUrl(view).startsWith(QLatin1String("file:")));
    EXPECT_EQ(server.requestCount("/message"), 0);
}

} // namespace
