// The frameless window stand-in: flags without hiding, resizing from the edges, the full-screen
// observers and translucent windows where no compositing manager runs.
#include "PlatformWindow.h"

#include "EventWait.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>

namespace {

// Counts the presses that reach it.
class PressCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

void showAndWait(QWidget &w)
{
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// A mouse event as the window system hands it to the native window.
void sendToWindow(QWidget &w, QEvent::Type type, const QPoint &pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w.windowHandle(), &event);
}

TEST(PlatformWindow, FramelessBeforeAndAfterTheWindowIsShown)
{
    QWidget hidden;
    PlatformWindow::setFrameless(&hidden);
    EXPECT_TRUE(hidden.windowFlags() & Qt::FramelessWindowHint);
    showAndWait(hidden);
    EXPECT_TRUE(hidden.windowHandle()->flags() & Qt::FramelessWindowHint);

    QWidget shown;
    shown.resize(300, 200);
    showAndWait(shown);
    PlatformWindow::setFrameless(&shown);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(shown.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(shown.windowHandle()->flags() & Qt::FramelessWindowHint);
    // Again through the native id, and from a child: one set of frame services per window.
    auto *child = new QWidget(&shown);
    PlatformWindow::setFrameless(shown.winId());
    PlatformWindow::setFrameless(child);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.findChildren<QObject *>(QStringLiteral("PlatformWindowFrameless")).size(), 1);
    PlatformWindow::setFrameless(WId(0x7ffffff0));
    PlatformWindow::setFrameless(static_cast<QWidget *>(nullptr));
}

TEST(PlatformWindow, EdgesShowTheResizeCursor)
{
    QWidget window;
    window.resize(300, 200);
    auto *inner = new QWidget(&window);
    inner->setGeometry(0, 0, 300, 200);
    PlatformWindow::setFrameless(&window);
    showAndWait(window);
    const int m = PlatformWindow::edgeMargin();
    EXPECT_EQ(m, 5);

    const struct
    {
        QPoint pos;
        Qt::CursorShape shape;
    } cases[] = {
        { { 150, 100 }, Qt::ArrowCursor },    { { 0, 100 }, Qt::SizeHorCursor },
        { { 299, 100 }, Qt::SizeHorCursor },  { { 150, 0 }, Qt::SizeVerCursor },
        { { 150, 199 }, Qt::SizeVerCursor },  { { 1, 1 }, Qt::SizeFDiagCursor },
        { { 299, 199 }, Qt::SizeFDiagCursor }, { { 299, 0 }, Qt::SizeBDiagCursor },
        { { 0, 199 }, Qt::SizeBDiagCursor },  { { m, 100 }, Qt::ArrowCursor },
        { { 299 - m, 100 }, Qt::ArrowCursor }, { { 150, 100 }, Qt::ArrowCursor },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        sendToWindow(window, QEvent::MouseMove, c.pos, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window.cursor().shape(), c.shape);
    }

    // A maximised or fixed-size window is not resized from its edges.
    sendToWindow(window, QEvent::MouseMove, { 0, 100 }, Qt::NoButton, Qt::NoButton);
    window.showMaximized();
    sendToWindow(window, QEvent::MouseMove, { 0, 100 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    window.showNormal();
    window.setFixedSize(300, 200);
    sendToWindow(window, QEvent::MouseMove, { 0, 100 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

// A press inside the window always reaches its widgets; one on an edge starts the window
// system's resize when there is a window manager to do it, and reaches the widgets otherwise.
TEST(PlatformWindow, PressesOnTheEdgeStartAResize)
{
    PressCounter window;
    window.resize(300, 200);
    PlatformWindow::setFrameless(&window);
    showAndWait(window);

    sendToWindow(window, QEvent::MouseButtonPress, { 150, 100 }, Qt::LeftButton, Qt::LeftButton);
    sendToWindow(window, QEvent::MouseButtonRelease, { 150, 100 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window.presses, 1);
    sendToWindow(window, QEvent::MouseButtonPress, { 0, 100 }, Qt::RightButton, Qt::RightButton);
    sendToWindow(window, QEvent::MouseButtonRelease, { 0, 100 }, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(window.presses, 2);

    const bool resizes = window.windowHandle()->startSystemResize(Qt::LeftEdge);
    sendToWindow(window, QEvent::MouseButtonPress, { 0, 100 }, Qt::LeftButton, Qt::LeftButton);
    sendToWindow(window, QEvent::MouseButtonRelease, { 0, 100 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(window.presses, resizes ? 2 : 3);
}

// Counts the presses that reach a native child window.
class PressWindow : public QWindow
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// A native child window (as a page view is) covering the window's edges resizes it the same way.
TEST(PlatformWindow, NativeChildWindowsOnTheEdgeResizeTheirWindow)
{
    QWidget window;
    window.resize(300, 200);
    auto *child = new PressWindow;
    QWidget *container = QWidget::createWindowContainer(child, &window);
    container->setGeometry(0, 40, 300, 160);
    PlatformWindow::setFrameless(&window);
    showAndWait(window);
    ASSERT_TRUE(tevtest::waitUntil([&] { return child->isExposed(); }, 5000));

    const auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, child->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(child, &event);
    };
    send(QEvent::MouseMove, { 299, 80 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(child->cursor().shape(), Qt::SizeHorCursor);
    send(QEvent::MouseMove, { 0, 159 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(child->cursor().shape(), Qt::SizeBDiagCursor);
    send(QEvent::MouseMove, { 150, 80 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(child->cursor().shape(), Qt::ArrowCursor);
    // The child's top lies inside the window: no edge there.
    send(QEvent::MouseMove, { 150, 0 }, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(child->cursor().shape(), Qt::ArrowCursor);

    send(QEvent::MouseButtonPress, { 150, 80 }, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, { 150, 80 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(child->presses, 1);
    const bool resizes = window.windowHandle()->startSystemResize(Qt::RightEdge);
    send(QEvent::MouseButtonPress, { 299, 80 }, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, { 299, 80 }, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(child->presses, resizes ? 1 : 2);
}

TEST(PlatformWindow, LeavingFullScreenAnywhereRestoresTheMainWindowsLook)
{
    QWidget main;
    main.resize(300, 200);
    PlatformWindow::setFrameless(&main);
    showAndWait(main);
    PlatformWindow::addFullScreenObservers(&main);
    QWidget other;
    showAndWait(other);

    main.windowHandle()->setFlags(main.windowHandle()->flags() & ~Qt::FramelessWindowHint);
    other.showFullScreen();
    EXPECT_FALSE(main.windowHandle()->flags() & Qt::FramelessWindowHint);
    tevtest::OutputCapture err(2);
    other.showNormal();
    const std::string written = err.stop();
    EXPECT_NE(written.find("Notification received!"), std::string::npos) << written;
    EXPECT_TRUE(main.windowHandle()->flags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(main.isVisible());

    // Going into full screen, or a change between other states, is no exit.
    tevtest::OutputCapture quiet(2);
    other.showMaximized();
    other.showNormal();
    EXPECT_EQ(quiet.stop().find("Notification received!"), std::string::npos);
}

// A translucent panel with rounded corners, painted on a transparent background.
class RoundedPanel : public QWidget
{
public:
    RoundedPanel()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        resize(200, 120);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(20, 90, 200));
        painter.drawRoundedRect(rect(), 24, 24);
    }
};

// The rounded panel, frameless, shown at 100,100 over a white window, so that its corners show
// what lies under it.
struct PanelOverWhite
{
    QWidget behind;
    RoundedPanel panel;
    void show()
    {
        behind.setWindowFlags(Qt::FramelessWindowHint);
        behind.setStyleSheet(QStringLiteral("background: white;"));
        behind.setGeometry(40, 40, 400, 300);
        showAndWait(behind);
        PlatformWindow::setFrameless(&panel);
        panel.move(100, 100);
        showAndWait(panel);
    }
};

TEST(PlatformWindow, TranslucentWindowsShowNoBlackCornersWithoutACompositor)
{
    if (PlatformWindow::isCompositing())
        GTEST_SKIP() << "a compositing manager draws the transparent pixels";
    PanelOverWhite shown;
    shown.show();
    RoundedPanel &panel = shown.panel;
    QTest::qWait(300);

    const QRegion mask = panel.mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    EXPECT_FALSE(mask.contains(QPoint(198, 118)));
    EXPECT_TRUE(mask.contains(QPoint(100, 60)));
    EXPECT_TRUE(mask.contains(QPoint(30, 2)));

    // The X server paints the panel some time after it is mapped (long on a loaded machine).
    const QPoint origin = panel.geometry().topLeft();
    QImage screen;
    tevtest::waitUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return screen.pixelColor(origin + QPoint(100, 60)) == QColor(20, 90, 200);
    });
    EXPECT_EQ(screen.pixelColor(origin + QPoint(1, 1)), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(origin + QPoint(198, 118)), QColor(Qt::white));
    EXPECT_EQ(screen.pixelColor(origin + QPoint(100, 60)), QColor(20, 90, 200));

    // The clip follows the size.
    panel.resize(300, 150);
    QTest::qWait(200);
    EXPECT_TRUE(panel.mask().contains(QPoint(250, 75)));
    EXPECT_FALSE(panel.mask().contains(QPoint(299, 149)));
}

// The rounded panel over a white window, read from the screen in its own pixels: prints the
// number of black ones. Run by ScaledTranslucentWindowsShowNoBlackEdges with a scale factor.
TEST(PlatformWindow, DISABLED_ChildScaledPanel)
{
    PanelOverWhite shown;
    shown.show();
    const RoundedPanel &panel = shown.panel;

    const QPoint inside(100, 60);
    QImage screen;
    ASSERT_TRUE(tevtest::waitUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const qreal ratio = screen.devicePixelRatio();
        return screen.pixelColor((panel.pos() + inside) * ratio) == QColor(20, 90, 200);
    }));
    const qreal ratio = screen.devicePixelRatio();
    const QRect pixels = QRectF(QPointF(panel.pos()) * ratio, QSizeF(panel.size()) * ratio).toRect();
    int black = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor color = screen.pixelColor(x, y);
            if (qMax(color.red(), qMax(color.green(), color.blue())) < 64)
                ++black;
        }
    }
    printf("SCALED ratio %g black %d\n", ratio, black);
}

// With a scale factor a pixel of the clip covers several screen pixels: none of them shows black.
TEST(PlatformWindow, ScaledTranslucentWindowsShowNoBlackEdges)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display";
    if (PlatformWindow::isCompositing())
        GTEST_SKIP() << "a compositing manager draws the transparent pixels";
    for (const char *factor : {"1.25", "1.5", "2"}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(factor));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=PlatformWindow.DISABLED_ChildScaledPanel")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
        EXPECT_EQ(child.exitCode(), 0) << factor << ": " << output.toStdString();
        const int at = output.indexOf(QLatin1String("SCALED "));
        const QString line = at < 0 ? QString() : output.mid(at).section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(line.toStdString(), "SCALED ratio " + std::string(factor) + " black 0");
    }
}

TEST(PlatformWindow, OpaqueWindowsAreNotClipped)
{
    QWidget window;
    window.resize(200, 100);
    PlatformWindow::setFrameless(&window);
    showAndWait(window);
    QTest::qWait(100);
    EXPECT_TRUE(window.mask().isEmpty());
}

} // namespace
