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

// The frame services of one frameless window: resizing from the edges, and the clip of a
// translucent window where nothing composes its transparent pixels.
class FramelessHelper : public QObject
{
public:
    explicit FramelessHelper(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("PlatformWindowFrameless"));
        m_maskTimer.setSingleShot(true);
        m_maskTimer.setInterval(0);
        QObject::connect(&m_maskTimer, &QTimer::timeout, this, [this] { updateMask(); });
        window->installEventFilter(this);
        attach();
    }

    void apply()
    {
        attach();
        scheduleMask();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window) {
            switch (event->type()) {
            case QEvent::WinIdChange:
            case QEvent::Show:
                attach();
                scheduleMask();
                break;
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                scheduleMask();
                break;
            default:
                break;
            }
            return false;
        }
        if (watched == m_handle)
            return windowEvent(event);
        return false;
    }

private:
    void attach()
    {
        QWindow *handle = m_window->windowHandle();
        if (handle == m_handle)
            return;
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (m_handle)
            m_handle->installEventFilter(this);
    }

    bool resizable() const
    {
        return !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            && m_window->minimumSize() != m_window->maximumSize();
    }

    bool windowEvent(QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->buttons() == Qt::NoButton)
                updateCursor(resizable() ? edgesAt(mouse->pos(), m_handle->size()) : Qt::Edges());
            return false;
        }
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !resizable())
                return false;
            const Qt::Edges edges = edgesAt(mouse->pos(), m_handle->size());
            if (!edges)
                return false;
            updateCursor(Qt::Edges());
            return m_handle->startSystemResize(edges);
        }
        case QEvent::Leave:
            updateCursor(Qt::Edges());
            return false;
        default:
            return false;
        }
    }

    void updateCursor(Qt::Edges edges)
    {
        if (edges) {
            m_window->setCursor(cursorFor(edges));
            m_cursorSet = true;
        } else if (m_cursorSet) {
            m_window->unsetCursor();
            m_cursorSet = false;
        }
    }

    void scheduleMask()
    {
        if (m_window->testAttribute(Qt::WA_TranslucentBackground) || m_masked)
            m_maskTimer.start();
    }

    // Without a compositing manager the transparent pixels of a translucent window show as
    // black: clip the window to the pixels that are mostly opaque.
    void updateMask()
    {
        if (!m_window->isVisible())
            return;
        if (!m_window->testAttribute(Qt::WA_TranslucentBackground) || isCompositing()) {
            if (m_masked) {
                m_window->clearMask();
                m_masked = false;
            }
            return;
        }
        QImage image = m_window->grab().toImage();
        if (image.size() != m_window->size())
            image = image.scaled(m_window->size());
        const QImage alpha = image.convertToFormat(QImage::Format_ARGB32)
                                 .createAlphaMask(Qt::ThresholdAlphaDither);
        m_window->setMask(QBitmap::fromImage(alpha));
        m_masked = true;
    }

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    QTimer m_maskTimer;
    bool m_cursorSet = false;
    bool m_masked = false;
};

// Re-applies the frameless look to one window whenever a top-level window leaves full screen.
class FullScreenObserver : public QObject
{
public:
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
        if (handle->flags() != flags)
            handle->setFlags(flags);
    } else if (window->windowFlags() != flags) {
        window->setWindowFlags(flags);
    }
    auto *helper = window->findChild<FramelessHelper *>(QStringLiteral("PlatformWindowFrameless"),
                                                       Qt::FindDirectChildrenOnly);
    if (helper)
        helper->apply();
    else
        new FramelessHelper(window);
}

void setFrameless(WId view)
{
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
    if (!asked.isValid() || asked.elapsed() > 1000) {
        running = queryCompositing();
        asked.start();
    }
    return running;
}

} // namespace PlatformWindow
