#include "PlatformWindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace PlatformWindow {

namespace {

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
    return 5;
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
        handle->setFlags(flags);
    } else if (window->windowFlags() != flags) {
        window->setWindowFlags(flags);
    }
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

bool isCompositing()
{
    return false;
}

} // namespace PlatformWindow
