#include "PlatformWindow.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLibrary>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace PlatformWindow {

namespace {

constexpr int kEdgeMargin = 5;

// The band is 5 pixels wide: in an 800 by 600 window the point (797, 2) gives right and top, since
// 797 >= 795 and 2 < 5. In the middle the result is empty.
Qt::Edges edgesAt(const QPoint &pos, const QSize &size)
{
    Qt::Edges edges;
    if (pos.x() < kEdgeMargin)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= size.width() - kEdgeMargin)
        edges |= Qt::RightEdge;
    if (pos.y() < kEdgeMargin)
        edges |= Qt::TopEdge;
    else if (pos.y() >= size.height() - kEdgeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

// Expects at least one edge; an empty set would fall through to the vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal = (edges == (Qt::LeftEdge | Qt::TopEdge))
            || (edges == (Qt::RightEdge | Qt::BottomEdge));
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

// Clips a translucent window to the pixels that are mostly opaque while no compositing manager
// draws its transparent ones (they would show black), and lifts the clip once one runs.
class TranslucentClip : public QObject
{
public:
    explicit TranslucentClip(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("PlatformWindowTranslucentClip"));
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        window->installEventFilter(this);
    }

    // A hidden window needs nothing now, as its Show event brings the clip up to date.
    void apply()
    {
        if (m_window->isVisible())
            schedule();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // Before the window is mapped, so that it never appears unclipped; again once its
            // pending layout and paint have run.
            update(true);
            schedule();
            break;
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void schedule()
    {
        // m_masked counts too, so that a window that has lost its translucent attribute still gets
        // its mask removed. Restarting the zero timer folds several events into one update.
        if (m_window->testAttribute(Qt::WA_TranslucentBackground) || m_masked)
            m_timer.start();
    }

    void update(bool showing = false)
    {
        if (!showing && !m_window->isVisible())
            return;
        if (!m_window->testAttribute(Qt::WA_TranslucentBackground) || isCompositing()) {
            if (m_masked) {
                m_window->clearMask();
                m_masked = false;
            }
            return;
        }
        const QImage image = m_window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        m_window->setMask(opaquePixels(image, m_window->size()));
        m_masked = true;
    }

    // The window's pixels whose screen pixels in the image (a grab, at the screen's scale) are all
    // mostly opaque. The clip is set in window pixels; with a scale factor one covers several
    // screen pixels, and a transparent one among them would show black.
    static QBitmap opaquePixels(const QImage &image, const QSize &size)
    {
        if (image.isNull() || size.isEmpty())
            return QBitmap();
        if (image.size() == size)
            return QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither));
        const qreal sx = qreal(image.width()) / size.width();
        const qreal sy = qreal(image.height()) / size.height();
        const auto span = [](int i, qreal scale, int limit) {
            const int first = qMin(qRound(i * scale), limit - 1);
            return qMakePair(first, qBound(first + 1, qRound((i + 1) * scale), limit));
        };
        QImage opaque(size, QImage::Format_ARGB32);
        opaque.fill(Qt::transparent);
        for (int y = 0; y < size.height(); ++y) {
            const auto rows = span(y, sy, image.height());
            auto *out = reinterpret_cast<QRgb *>(opaque.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const auto columns = span(x, sx, image.width());
                bool kept = true;
                for (int v = rows.first; kept && v < rows.second; ++v) {
                    const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(v));
                    for (int u = columns.first; kept && u < columns.second; ++u)
                        kept = qAlpha(in[u]) >= 128;
                }
                if (kept)
                    out[x] = qRgba(0, 0, 0, 255);
            }
        }
        return QBitmap::fromImage(opaque.createAlphaMask(Qt::ThresholdAlphaDither));
    }

    QWidget *m_window;
    QTimer m_timer;
    bool m_masked = false;
};

// Resizing a frameless window from its edges, also over the native child windows that cover
// them (page views).
class FramelessHelper : public QObject
{
public:
    explicit FramelessHelper(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("PlatformWindowFrameless"));
        // Child windows get their mouse events directly; the application sees them all.
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::Leave:
            // A mouse event reaches the QWindow first and is then delivered again to a widget
            // inside it. Taking only QWindow receivers handles it once and makes the cast valid.
            if (watched->isWindowType() && belongsHere(static_cast<QWindow *>(watched)))
                return windowEvent(static_cast<QWindow *>(watched), event);
            return false;
        default:
            return false;
        }
    }

private:
    // The window's own native window or one of its native children.
    bool belongsHere(QWindow *window) const
    {
        // Walks up from the receiver to the top. Before the native window exists, top is null and
        // nothing belongs here, so windowEvent() can rely on a non-null top.
        QWindow *top = m_window->windowHandle();
        for (QWindow *w = window; w && top; w = w->parent()) {
            if (w == top)
                return true;
        }
        return false;
    }

    bool resizable() const
    {
        return !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            && m_window->minimumSize() != m_window->maximumSize();
    }

    bool windowEvent(QWindow *source, QEvent *event)
    {
        QWindow *top = m_window->windowHandle();
        if (event->type() == QEvent::Leave) {
            updateCursor(source, Qt::Edges());
            return false;
        }
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The receiver may be a child window with its own origin, so the position goes through
        // global coordinates into those of the top window.
        const QPoint pos = top->mapFromGlobal(mouse->globalPos());
        const Qt::Edges edges = resizable() ? edgesAt(pos, top->size()) : Qt::Edges();
        if (event->type() == QEvent::MouseMove) {
            if (mouse->buttons() == Qt::NoButton)
                updateCursor(source, edges);
            return false;
        }
        if (mouse->button() != Qt::LeftButton || !edges)
            return false;
        updateCursor(source, Qt::Edges());
        // A result of true swallows the press, so the page under the edge does not see it as a
        // click; when the platform cannot start a resize, false lets it through.
        return top->startSystemResize(edges);
    }

    // The resize cursor over the edge band: on the widget for the window's own native window, on
    // the native child under the pointer otherwise.
    void updateCursor(QWindow *source, Qt::Edges edges)
    {
        const bool own = source == m_window->windowHandle();
        if (edges) {
            if (own)
                m_window->setCursor(cursorFor(edges));
            else
                source->setCursor(cursorFor(edges));
            // Remembered so that only a cursor set here is unset later; moves inside the window
            // then leave a page's own cursor alone.
            m_cursorOn = source;
        } else if (m_cursorOn == source) {
            if (own)
                m_window->unsetCursor();
            else
                source->unsetCursor();
            m_cursorOn = nullptr;
        }
    }

    QWidget *m_window;
    QPointer<QWindow> m_cursorOn;
};

// Re-applies the frameless look to one window whenever a top-level window leaves full screen.
class FullScreenObserver : public QObject
{
public:
    // The parent is the application, not the window, so the window is held by a QPointer that
    // turns null once it is destroyed.
    FullScreenObserver(QWidget *window, QObject *parent) : QObject(parent), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            auto *change = static_cast<QWindowStateChangeEvent *>(event);
            if (widget->isWindow() && (change->oldState() & Qt::WindowFullScreen)
                && !(widget->windowState() & Qt::WindowFullScreen)) {
                qDebug() << "Notification received!";
                if (m_window)
                    setFrameless(m_window);
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

int edgeMargin()
{
    return kEdgeMargin;
}

void setFrameless(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    const Qt::WindowFlags flags = window->windowFlags() | Qt::FramelessWindowHint;
    QWindow *handle = window->windowHandle();
    if (handle && window->isVisible()) {
        // QWidget::setWindowFlags would hide a shown window; the native window keeps it shown.
        window->overrideWindowFlags(flags);
        // overrideWindowFlags() changes only the widget's record, so the native window gets the
        // flags separately.
        if (handle->flags() != flags)
            handle->setFlags(flags);
    } else if (window->windowFlags() != flags) {
        window->setWindowFlags(flags);
    }
    // Neither helper class declares Q_OBJECT, so findChild() cannot tell their types apart from
    // other QObjects and the object name alone identifies them. Without this check each repeated
    // call would add another filter.
    if (!window->findChild<FramelessHelper *>(QStringLiteral("PlatformWindowFrameless"),
                                              Qt::FindDirectChildrenOnly))
        new FramelessHelper(window);
    clipTranslucent(window);
}

void clipTranslucent(QWidget *window)
{
    if (!window)
        return;
    window = window->window();
    auto *clip = window->findChild<TranslucentClip *>(
        QStringLiteral("PlatformWindowTranslucentClip"), Qt::FindDirectChildrenOnly);
    if (clip)
        clip->apply();
    else
        new TranslucentClip(window);
}

void setFrameless(WId view)
{
    // find() gives null for an id that belongs to no widget of this process, and the other
    // overload ignores null.
    setFrameless(QWidget::find(view));
}

void addFullScreenObservers(QWidget *window)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !window)
        return;
    app->installEventFilter(new FullScreenObserver(window, app));
}

namespace {

bool queryCompositing()
{
    // Xlib is loaded when needed, so that the build needs no X headers; the xcb platform plugin
    // has it loaded already.
    using Display = void;
    using OpenDisplay = Display *(*)(const char *);
    using CloseDisplay = int (*)(Display *);
    using DefaultScreen = int (*)(Display *);
    using InternAtom = unsigned long (*)(Display *, const char *, int);
    using GetSelectionOwner = unsigned long (*)(Display *, unsigned long);
    // The signatures above must match Xlib exactly, as no header checks them. The library object
    // is static, so it stays loaded between calls.
    static QLibrary xlib(QStringLiteral("X11"), 6);
    if (!xlib.isLoaded() && !xlib.load())
        return false;
    const auto open = reinterpret_cast<OpenDisplay>(xlib.resolve("XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay>(xlib.resolve("XCloseDisplay"));
    const auto screen = reinterpret_cast<DefaultScreen>(xlib.resolve("XDefaultScreen"));
    const auto intern = reinterpret_cast<InternAtom>(xlib.resolve("XInternAtom"));
    const auto owner = reinterpret_cast<GetSelectionOwner>(xlib.resolve("XGetSelectionOwner"));
    if (!open || !close || !screen || !intern || !owner)
        return false;
    Display *display = open(nullptr);
    if (!display)
        return false;
    // By convention a compositing manager owns the selection _NET_WM_CM_Sn for screen n, so on
    // screen 0 an owner of _NET_WM_CM_S0 means that one runs; an owner of 0 means nobody holds it.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen(display));
    const unsigned long atom = intern(display, name.constData(), 0);
    const bool running = atom != 0 && owner(display, atom) != 0;
    close(display);
    return running;
}

} // namespace

bool isCompositing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    // Asked again at most once a second: a resize asks on every step.
    static QElapsedTimer asked;
    static bool running = false;
    // elapsed() means nothing on a timer that was never started, hence isValid() first. The answer
    // can be up to a second old.
    if (!asked.isValid() || asked.elapsed() > 1000) {
        running = queryCompositing();
        asked.start();
    }
    return running;
}

} // namespace PlatformWindow
