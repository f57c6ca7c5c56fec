#pragma once

#include "CefViewBrowserApp/QCefViewBrowserHandler.h"

#include <QPointer>
#include <QWindow>

#include <map>

class QCefView;

// Native window holding the browser of one page view. Construction raises the engine's browser
// count (the first window starts the engine) and requests the browser as a child of this
// window; destruction lowers the count again (the last window stops the engine). Destroying the
// native window ends the browser inside it.
class CCefWindow : public QWindow
{
    Q_OBJECT
public:
    CCefWindow(const QString &url, QCefView *view, QWindow *parent = nullptr);
    ~CCefWindow() override;

    // The view recorded for a native window id, or null.
    static QPointer<QCefView> GetHostWidget(unsigned long long winId);

    void updateCefBrowserWindow();
    operator unsigned long long() const { return winId(); }
    const CefRefPtr<QCefViewBrowserHandler> &cefViewHandler() const { return m_browserHandler; }
    void ClearCookies();

protected:
    void exposeEvent(QExposeEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QCefView> m_view;
    CefRefPtr<QCefViewBrowserHandler> m_browserHandler;

    static std::map<unsigned long long, QPointer<QCefView>> instance_map_;
};
