/*
 * Checks the assistant window and the bare web view against a page on a local server: size and
 * place, the sizing log, dragging, pop-ups, and what a sign-in page hides. The fixture points the
 * production base at that server before a test builds a window, so page addresses and request
 * counts can be compared with it. Geometry is flattened into one line of text, which lets a child
 * process on another screen print it and the parent compare it as a string. Pages load
 * asynchronously, so their effects are polled for with waitUntil.
 */
#include "HalviTestSupport.h"
#include "HalviWebView.h"
#include "HalviWindow.h"
#include "PEnvUtil.h"
#include "QCefView.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
// Synthetic moves carry the pressed button (otherwise QTest only moves the cursor).
#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

#include <gtest/gtest.h>

using namespace halvitest;
using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// Gives "x,y,WxH", for example "0,80,800x670" for the page area below an 80 pixel header.
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2,%3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// "window=... frame=... widget=... label=... page=... close=x,y" of a shown assistant window,
// the window's place relative to the available area.
QString geometryLine(HalviWindow &window)
{
    // Subtracting the corner of the available area keeps the expected numbers the same when a
    // panel shifts that area. The child widgets' rectangles stay relative to their own parents.
    // Each named child must exist, since the lookups are dereferenced unchecked.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QStringLiteral("window=%1 frame=%2 widget=%3 label=%4 page=%5 close=%6,%7")
        .arg(rectText(window.geometry().translated(-area.topLeft())))
        .arg(rectText(window.findChild<QWidget *>(QStringLiteral("frame"))->geometry()))
        .arg(rectText(window.findChild<QWidget *>(QStringLiteral("widget"))->geometry()))
        .arg(rectText(window.findChild<QLabel *>(QStringLiteral("label"))->geometry()))
        .arg(rectText(
            window.findChild<QWidget *>(QStringLiteral("verticalLayoutWidget"))->geometry()))
        .arg(window.findChild<QPushButton *>(QStringLiteral("pushButton_Close"))->x())
        .arg(window.findChild<QPushButton *>(QStringLiteral("pushButton_Close"))->y());
}

class HalviWindowTest : public ::testing::Test
{
protected:
    // The server has to run before its address goes into the environment, and both must be ready
    // before a window is built. A failed start ends SetUp, and googletest then skips the test
    // body.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setReply("/smartSecretary", TestHttpReply::html("<title>Halvi</title>"));
        base = std::make_unique<ScopedEnv>("TEV_ASSISTANT_PRODUCTIONBASE",
                                           server.baseUrl().toUtf8());
    }

    // Members are destroyed from the bottom up, so the environment override ends before the server
    // it names. The tests hold their ScopedContext as a local, which unregisters the context
    // before the fixture destroys it.
    ScopedServerEnv serverEnv{ "online" };
    TestHttpServer server;
    std::unique_ptr<ScopedEnv> base;
    RecordingContext context;
};

TEST_F(HalviWindowTest, BuildsHiddenOnTheAssistantPage)
{
    ScopedContext registered(&context);
    HalviWindow window(nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(str(window.windowTitle()), "Ovari");
    // The complete flag value is compared, so an additional window flag fails here as well as a
    // lost one.
    EXPECT_EQ(int(window.windowFlags()), 0x801);
    EXPECT_EQ(str(window.pageUrl()),
              str(server.url("/smartSecretary?channel=1000000239&ce=warehouse")));
    // The window has not been shown yet: building it is enough to request the page, once.
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/smartSecretary") == 1; }));

    window.show();
    // The expected place follows from centring on a 1280 x 1024 available area: (1280 - 802) / 2 =
    // 239 and (1024 - 752) / 2 = 136. Another screen size for the test run changes these two
    // numbers.
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // 96 dpi on a large screen: 800 x 750 plus the border, centred.
    EXPECT_EQ(str(geometryLine(window)),
              "window=239,136,802x752 frame=1,1,800x750 widget=0,0,802x752 label=0,0,800x80 "
              "page=0,80,800x670 close=770,20");
    screenshot(&window, QStringLiteral("HalviWindow"));

    window.findChild<QPushButton *>(QStringLiteral("pushButton_Close"))->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(HalviWindowTest, SizingLogsTheScreenAndTheScale)
{
    ScopedContext registered(&context);
    // Must be created before the window, because the sizing lines are logged while the window is
    // being built; it is never shown here.
    LogCapture log;
    HalviWindow window(nullptr);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desk = screen->availableGeometry();
    // Joined with a separator and compared as one string, so the order of the lines and their
    // number count, not just their presence. The last line is the scale, 1 at 96 dpi.
    const QStringList expected{
        QStringLiteral("screenrect.w= %1").arg(screen->geometry().width()),
        QStringLiteral("screenrect.h= %1").arg(screen->geometry().height()),
        QStringLiteral("deskrect.w= %1").arg(desk.width()),
        QStringLiteral("deskrect.h= %1").arg(desk.height()),
        QStringLiteral("scrcount= %1").arg(QGuiApplication::screens().size()),
        QStringLiteral("nn= 1"),
    };
    QStringList sizing;
    for (const QString &line : log.messages()) {
        // The anchor works because messages() has already cut off the location. Other lines logged
        // meanwhile, such as those about the page, are passed over.
        if (line.contains(QRegularExpression(QStringLiteral("^(screenrect|deskrect|scrcount|nn)"))))
            sizing << line;
    }
    EXPECT_EQ(str(sizing.join('|')), str(expected.join('|')));
}

// Prints the geometry at this screen's dots per inch (run by SizesPerScreen).
TEST_F(HalviWindowTest, DISABLED_ChildGeometry)
{
    ScopedContext registered(&context);
    HalviWindow window(nullptr);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    // The word GEOMETRY at the start of the line is the tag by which runChild picks it out of the
    // child's output. Print it once only, as the parent expects a single line.
    printf("GEOMETRY %s\n", qPrintable(geometryLine(window)));
}

TEST_F(HalviWindowTest, SizesPerScreen)
{
    // Centring gives the places: at 72 dpi (1280 - 602) / 2 = 339 and (1024 - 564) / 2 = 230, on
    // the low screen (700 - 652) / 2 = 24. The low screen limits only the height, so the width
    // stays at 802 and the page gets 650 - 80 = 570.
    expectChildGeometry(
        QStringLiteral("HalviWindowTest.DISABLED_ChildGeometry"),
        {
            // 800 x 0.75 + 2 and truncate(750 x 0.75) + 2; header 60, close at (577, 15).
            { "1280x1024", "72",
              "window=339,230,602x564 frame=1,1,600x562 widget=0,0,602x564 label=0,0,600x60 "
              "page=0,80,600x502 close=577,15" },
            // A screen lower than the request: (700 - 50) + 2.
            { "1280x700", "96",
              "window=239,24,802x652 frame=1,1,800x650 widget=0,0,802x652 label=0,0,800x80 "
              "page=0,80,800x570 close=770,20" },
        },
        { QStringLiteral("TEV_ASSISTANT_PRODUCTIONBASE=") + server.baseUrl() });
}

TEST_F(HalviWindowTest, DraggedAnywhereOutsideThePage)
{
    ScopedContext registered(&context);
    HalviWindow window(nullptr);
    window.show();
    ASSERT_TRUE(
        waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    auto *header = window.findChild<QLabel *>(QStringLiteral("label"));
    const QPoint start = window.pos();
    // Positions are relative to the header. Moving from (300, 30) to (260, 50) shifts the window
    // by (-40, 20), and the header goes with it, so the release is again at the press point.
    QTest::mousePress(header, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
    QTest::mouseMove(header, QPoint(260, 50));
    EXPECT_EQ(window.pos(), start + QPoint(-40, 20));
    QTest::mouseRelease(header, Qt::LeftButton, Qt::NoModifier, QPoint(300, 30));
}

TEST_F(HalviWindowTest, SignInHidesOnlyTheWindow)
{
    server.setReply("/smartSecretary",
                    TestHttpReply::html("<script>location.replace('/passport/login')</script>"));
    server.setReply("/passport/login", TestHttpReply::html("<title>sign in</title>"));
    ScopedContext registered(&context);
    QWidget owner;
    owner.show();
    HalviWindow window(&owner);
    window.show();
    // In place before the wait begins, so that a box opening during the wait gets its OK pressed.
    // Without it the box would stay open and the count would never reach 1.
    SignInBoxCloser closer;
    ASSERT_TRUE(waitUntil([&] { return closer.boxes() == 1; }));
    EXPECT_EQ(closer.drawnBoxes(), 1) << "its text and button were not on the screen";
    EXPECT_EQ(closer.lastParent(), &window);
    EXPECT_FALSE(window.isVisible());
    // Here HalviWindow differs from HalviWebView, which hides its parent widget along with itself
    // in the next test.
    EXPECT_TRUE(owner.isVisible());
}

TEST_F(HalviWindowTest, WebViewIsAllPageAndHidesItsParentOnSignIn)
{
    ScopedContext registered(&context);
    QWidget owner;
    owner.show();
    HalviWebView view(&owner);
    EXPECT_EQ(str(view.windowTitle()), "OvariView");
    EXPECT_EQ(int(view.windowFlags()), 0x801);
    EXPECT_EQ(view.size(), QSize(640, 480));
    view.show();
    // Resized after showing, to check that the page area follows the view and fills it from (0,
    // 0), with no header or border taken off.
    view.resize(700, 500);
    auto *area = view.findChild<QWidget *>(QStringLiteral("verticalLayoutWidget"));
    EXPECT_TRUE(waitUntil([&] { return area->geometry() == QRect(0, 0, 700, 500); }));
    QCefView *page = pageViewOf(&view);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->parentWidget(), area);
    // The script below needs a loaded page: runScript does nothing without a browser, and the
    // relative address in it is resolved against the page's own.
    QSignalSpy loaded(page, SIGNAL(loadEnd(int)));
    ASSERT_TRUE(waitUntil([&] { return loaded.size() == 1; }));
    screenshot(&view, QStringLiteral("HalviWebView"));

    // Its pop-ups reach the browser context too.
    runScript(page, QStringLiteral("window.open('/faq')"));
    // The request arrives in the registered context's onBeforePopup slot, with the address already
    // made absolute.
    ASSERT_TRUE(waitUntil([&] { return context.popups.size() == 1; }));
    EXPECT_EQ(str(context.popups.first().first), str(server.url("/faq")));

    // Created only now, since the first page opens no sign-in box. The script then moves the same
    // view to a login address, so the box comes from a later navigation and not from the first
    // load.
    SignInBoxCloser closer;
    runScript(page, QStringLiteral("location.replace('/passport/login')"));
    ASSERT_TRUE(waitUntil([&] { return closer.boxes() == 1; }));
    EXPECT_EQ(closer.drawnBoxes(), 1) << "its text and button were not on the screen";
    EXPECT_EQ(closer.lastParent(), &view);
    EXPECT_FALSE(view.isVisible());
    EXPECT_FALSE(owner.isVisible());
}

} // namespace
