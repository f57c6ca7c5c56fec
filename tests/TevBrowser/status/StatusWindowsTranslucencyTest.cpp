// The translucent status and tool windows (panel, detail pop-up, diagnosis window, tip windows,
// URL dialog) where no compositing manager runs: their transparent corners show what lies behind
// them, not black.
#include "BreathlightBox.h"
#include "BreathlightDetailBox.h"
#include "PNetDiagnosisWindow.h"
#include "PPrintBreathLight.h"
#include "PURLConfigDlg.h"
#include "PlatformWindow.h"

#include "EventWait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct Case
{
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    QPoint inside; // a point of the window's opaque body; null: the window's centre
};

const QColor kBehind(200, 208, 216);

TEST(StatusWindowsTranslucency, CornersShowWhatLiesBehind)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (PlatformWindow::isCompositing())
        GTEST_SKIP() << "a compositing manager draws the transparent pixels";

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
    };

    // A grey window behind, so that the corners show what lies under each window.
    QWidget behind;
    behind.setWindowFlags(Qt::FramelessWindowHint);
    behind.setStyleSheet(QStringLiteral("background: rgb(200, 208, 216);"));
    behind.setGeometry(20, 20, 700, 600);
    behind.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&behind));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window = c.make();
        window->move(100, 100);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        // The X server paints the window some time after it is mapped (long on a loaded machine).
        const QRect frame = window->geometry();
        const QPoint inside = c.inside.isNull() ? frame.center() - frame.topLeft() : c.inside;
        QImage screen;
        EXPECT_TRUE(tevtest::waitUntil([&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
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
        EXPECT_TRUE(tevtest::waitUntil([&] {
            return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(
                       frame.topLeft() + inside)
                == kBehind;
        }));
    }
}

} // namespace
