// The translucent status and tool windows (panel, detail pop-up, diagnosis window, tip windows,
// URL dialog) and a translucent frameless window over the real main window and its loaded page,
// where no compositing manager runs: the pixels outside their opaque body show what lies behind
// them, not black.
//
// The screen is read from the root window (QScreen::grabWindow(0)), which gives what the X
// server's framebuffer holds. `xwd -root` does not: with windows of several visuals on the screen
// it showed a translucent window's pixels outside its X shape black, and opaque pop-ups black.
#include "BreathlightBox.h"
#include "BreathlightDetailBox.h"
#include "BrowserContentWrapper.h"
#include "HalviTestSupport.h"
#include "MainWindowBrowser.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PTevCefView.h"
#include "PURLConfigDlg.h"
#include "PlatformWindow.h"
#include "ScopedEnv.h"
#include "TestHttpServer.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVector>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace halvitest;
using tevtest::ScopedEnv;
using tevtest::TestHttpReply;
using tevtest::TestHttpServer;

namespace {

// The colour of the page behind the windows.
const QColor kBehind(200, 208, 216);

QImage screenImage()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// What the X server shows of a pixel that should show the page or the header behind.
bool isDark(const QColor &color)
{
    return qMax(color.red(), qMax(color.green(), color.blue())) < 128;
}

// A real main window whose home page is a plain page of the colour kBehind.
class StatusWindowsTranslucency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        if (PlatformWindow::isCompositing())
            GTEST_SKIP() << "a compositing manager draws the transparent pixels";
        ASSERT_TRUE(server.start());
        server.setReply("/Varlo/VarloWebSimple/Varlo.html",
                        TestHttpReply::html("<title>behind</title><style>html, body { margin: 0; "
                                            "height: 100%; background: rgb(200, 208, 216); }"
                                            "</style>"));
        homeHost = std::make_unique<ScopedEnv>("TEV_HOSTS_HOMEPAGE", server.baseUrl().toUtf8());
    }

    // Shown at the top left with its page loaded and painted; the page's rectangle on the screen.
    QRect showWindow(MainWindowBrowser &window)
    {
        auto *contents = window.findChild<BrowserContentWrapper *>();
        EXPECT_TRUE(contents && contents->homeView());
        if (!contents || !contents->homeView())
            return {};
        PTevCefView *home = contents->homeView();
        QSignalSpy loads(home, SIGNAL(loadEnd(int)));
        window.move(0, 0);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(waitUntil([&] { return !loads.isEmpty(); }, 20000));
        const QRect page(home->mapToGlobal(QPoint(0, 0)), home->size());
        EXPECT_TRUE(waitUntil([&] { return screenImage().pixelColor(page.center()) == kBehind; }))
            << "page not painted";
        return page;
    }

    TestHttpServer server;
    std::unique_ptr<ScopedEnv> homeHost;
};

struct Case
{
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    QPoint inside; // a point of the window's opaque body; null: the window's centre
};

TEST_F(StatusWindowsTranslucency, CornersShowThePageBehind)
{
    const Case cases[] = {
        {"panel", [] { return std::unique_ptr<QWidget>(new BreathlightBox(nullptr)); },
         QPoint(102, 130)},
        {"detail pop-up",
         [] {
             auto *box = new BreathlightDetailBox(BreathlightPrinter, nullptr);
             box->setAbnormal(true);
             box->setArrowDirection(true);
             return std::unique_ptr<QWidget>(box);
         },
         QPoint(185, 200)},
        {"diagnosis window",
         [] { return std::unique_ptr<QWidget>(new PNetDiagnosisWindow(nullptr)); },
         QPoint(240, 30)},
        {"tip window", [] { return std::unique_ptr<QWidget>(new PPrintBreathLight(nullptr)); },
         QPoint()},
        {"URL dialog", [] { return std::unique_ptr<QWidget>(new PURLConfigDlg(QStringLiteral("WMS"), nullptr)); },
         QPoint()},
        {"frameless window",
         [] {
             auto window = std::make_unique<QWidget>();
             auto *body = new QFrame(window.get());
             body->setStyleSheet(QStringLiteral("background: white; border-radius: 12px;"));
             body->setGeometry(0, 0, 300, 200);
             window->resize(300, 200);
             window->setAttribute(Qt::WA_TranslucentBackground);
             PlatformWindow::setFrameless(window.get());
             return window;
         },
         QPoint()},
    };

    MainWindowBrowser behind;
    const QRect page = showWindow(behind);
    ASSERT_FALSE(page.isEmpty());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window = c.make();
        window->move(page.topLeft() + QPoint(40, 40));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QRect frame = window->geometry();
        ASSERT_TRUE(page.contains(frame)) << "the window lies off the page";

        // The X server paints the window some time after it is mapped (long on a loaded machine).
        const QPoint inside = c.inside.isNull() ? frame.center() - frame.topLeft() : c.inside;
        QImage screen;
        EXPECT_TRUE(waitUntil([&] {
            screen = screenImage();
            return screen.pixelColor(frame.topLeft() + inside) != kBehind;
        }));
        const QPoint corners[] = {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                                  frame.bottomLeft() + QPoint(1, -1),
                                  frame.bottomRight() + QPoint(-1, -1)};
        for (const QPoint &corner : corners)
            EXPECT_EQ(screen.pixelColor(corner), kBehind)
                << "corner " << corner.x() << "," << corner.y() << " shows "
                << screen.pixelColor(corner).name().toStdString();
        EXPECT_FALSE(window->mask().isEmpty());
        EXPECT_TRUE(window->mask().contains(inside));
        // Gone from the screen before the next one comes.
        window->hide();
        EXPECT_TRUE(waitUntil(
            [&] { return screenImage().pixelColor(frame.topLeft() + inside) == kBehind; }));
    }
}

// The panel opened five times from the header of a fresh main window: the band around its bubble
// (the pixels it draws mostly transparent: its shadow, the corners) shows no dark pixel. Prints
// one line per opening; run by PanelFromTheHeaderHasNoDarkBand, each time in a program of its own.
TEST_F(StatusWindowsTranslucency, DISABLED_ChildPanelOpenings)
{
    MainWindowBrowser window;
    const QRect page = showWindow(window);
    ASSERT_FALSE(page.isEmpty());
    auto *light = window.findChild<QPushButton *>(QStringLiteral("pushButton_light"));
    auto *panel = window.findChild<BreathlightBox *>();
    ASSERT_TRUE(light && panel);
    for (int opening = 0; opening < 5; ++opening) {
        QTest::mouseClick(light, Qt::LeftButton);
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        const QRect frame = panel->geometry();
        const QImage drawn = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(drawn.size(), frame.size());
        QVector<QPoint> band;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (qAlpha(drawn.pixel(x, y)) < 128)
                    band << frame.topLeft() + QPoint(x, y);
            }
        }
        ASSERT_FALSE(band.isEmpty());

        // Read once the bubble's body is on the screen.
        const QPoint inside = frame.topLeft() + QPoint(102, 130);
        ASSERT_TRUE(page.contains(inside));
        QImage screen;
        ASSERT_TRUE(waitUntil([&] {
            screen = screenImage();
            return screen.pixelColor(inside) != kBehind;
        }));
        int dark = 0;
        QPoint first;
        for (const QPoint &at : band) {
            if (isDark(screen.pixelColor(at)) && dark++ == 0)
                first = at;
        }
        printf("PANEL %d dark %d\n", opening, dark);
        if (dark) {
            printf("PANEL %d first at %d,%d: %s\n", opening, first.x() - frame.x(),
                   first.y() - frame.y(), qPrintable(screen.pixelColor(first).name()));
        }
        if (dark || opening == 0)
            screenshot(&window, QStringLiteral("StatusPanel-overPage"));

        panel->hideAll();
        ASSERT_TRUE(waitUntil([&] { return screenImage().pixelColor(inside) == kBehind; }));
    }
}

TEST_F(StatusWindowsTranslucency, PanelFromTheHeaderHasNoDarkBand)
{
    QStringList clean;
    for (int opening = 0; opening < 5; ++opening)
        clean << QStringLiteral("PANEL %1 dark 0").arg(opening);
    for (int start = 0; start < 5; ++start) {
        const QStringList lines
            = runChild(QStringLiteral("StatusWindowsTranslucency.DISABLED_ChildPanelOpenings"),
                       QStringLiteral("1280x1024"), {}, QStringLiteral("PANEL"));
        EXPECT_EQ(lines, clean) << "start " << start << ": "
                                << str(lines.join(QLatin1Char('\n')));
    }
}

} // namespace
