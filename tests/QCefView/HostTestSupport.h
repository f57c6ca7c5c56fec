#pragma once

// Shared pieces of the browser host tests: waiting on the event loop, a shown host window for
// page views, the engine state, and the plog records the host writes.

#include "EventWait.h"
#include "PTevCefView.h"
#include "QCefViewBrowserHandler.h"

#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace hosttest {

using tevtest::spinFor;
using tevtest::waitUntil;

// Waits until the spy's latest emission carries `value` as its first argument.
bool waitForLast(QSignalSpy &spy, const QString &value, int timeoutMs = 15000);

// The engine has no window left and has been shut down.
bool engineStopped();
// Waits until the engine has been shut down.
bool waitForEngineStop(int timeoutMs = 15000);

// The browser handler behind a page view (found through the view's native window).
CefRefPtr<QCefViewBrowserHandler> handlerOf(QCefView *view);
// Waits until the view's browser exists.
bool waitForBrowser(QCefView *view, int timeoutMs = 15000);

// Shown top-level window that page views are created in.
class HostWindow
{
public:
    HostWindow(int width = 800, int height = 600);
    ~HostWindow();
    QWidget *widget() const { return m_widget.get(); }
    // A page view filling the window.
    PTevCefView *addView(const QString &url);

private:
    std::unique_ptr<QWidget> m_widget;
};

// plog records written by the host since the last clearRecords().
QStringList records();
void clearRecords();
// Records containing text.
QStringList recordsContaining(const QString &text);

// Installs the capturing plog logger; called once by main().
void installRecordCapture();

} // namespace hosttest
