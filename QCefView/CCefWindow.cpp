/*
 * Ties a native window to one embedded browser. The constructor takes an engine reference, records
 * the view under the window id and requests the browser; the destructor detaches the handler from
 * the view, removes the record, destroys the native window and gives the reference back last. The
 * static map lets GetHostWidget find a view by its id.
 */
#include "CCefWindow.h"

#include "CCefManager.h"
#include "QCefView.h"

#include "include/cef_browser.h"

#include <plog/Log.h>

#include <QDebug>

std::map<unsigned long long, QPointer<QCefView>> CCefWindow::instance_map_;

CCefWindow::CCefWindow(const QString &url, QCefView *view, QWindow *parent)
    : QWindow(parent), m_view(view)
{
    // Comes before anything else because the first window starts the engine, which CreateBrowser
    // needs.
    CCefManager::getInstance()->AddBrowserRefCount();

    setFlags(Qt::FramelessWindowHint);

    CefWindowInfo windowInfo;
    if (view && view->parentWidget()) {
        const int width = view->parentWidget()->width();
        const int height = view->parentWidget()->height();
        qDebug() << "window_info->w:h" << width << height;
        windowInfo.parent_view = winId();
        windowInfo.x = 0;
        windowInfo.y = 0;
        windowInfo.width = width;
        windowInfo.height = height;
        windowInfo.hidden = false;
    }

    CefBrowserSettings browserSettings;
    browserSettings.plugins = STATE_DISABLED;

    m_browserHandler = new QCefViewBrowserHandler(view);
    instance_map_[winId()] = view;

    // A refusal is only logged; the map entry and engine reference stay until the destructor.
    if (!CefBrowserHost::CreateBrowser(windowInfo, m_browserHandler, CefString(url),
                                       browserSettings, nullptr)) {
        PLOG_RECORD(plog::verbose) << "Failed to create browser.";
    }
}

CCefWindow::~CCefWindow()
{
    m_view.clear();
    // The view is going away: the browser's last callbacks must not reach it.
    if (m_browserHandler)
        m_browserHandler->setHostWidget(nullptr);

    // The id is read before destroy(), since winId() on a destroyed window would create a new
    // native one.
    instance_map_.erase(winId());
    destroy();

    m_browserHandler = nullptr;
    // Last, as this may shut the engine down.
    CCefManager::getInstance()->ReleaseBrowserRefCount();
}

QPointer<QCefView> CCefWindow::GetHostWidget(unsigned long long winId)
{
    auto it = instance_map_.find(winId);
    return it != instance_map_.end() ? it->second : QPointer<QCefView>();
}

void CCefWindow::updateCefBrowserWindow() { }

void CCefWindow::ClearCookies()
{
    CCefManager::getInstance()->DeleteCookies();
}

void CCefWindow::exposeEvent(QExposeEvent *event)
{
    QWindow::exposeEvent(event);
}

void CCefWindow::resizeEvent(QResizeEvent *event)
{
    QWindow::resizeEvent(event);
}
