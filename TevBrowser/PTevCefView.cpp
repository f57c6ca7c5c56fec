/*
 * Passes the hooks that QCefView calls on a page view on as Qt signals, so that a window can
 * follow a page through connect() without subclassing. The arguments go out unchanged and no state
 * is kept here. Two hooks end in this code: an icon change is dropped, and onTakeFocus writes a
 * trace line and emits nothing.
 */
#include "PTevCefView.h"

#include "QsLog.h"

PTevCefView::PTevCefView(QString url, QWidget *parent) : QCefView(url, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PTevCefView::onGetAllCookie(const QString &cookie)
{
    emit getAllCookie(cookie);
}

void PTevCefView::onAddressChange(const QString &url)
{
    emit addressChanged(url);
}

void PTevCefView::onTitleChange(const QString &title)
{
    emit titleChanged(title);
}

void PTevCefView::onIconChange(const QList<QString> &icons) { }

void PTevCefView::onPageZoomChange(const QString &zoomPercent)
{
    emit pageZoomChanged(zoomPercent);
}

void PTevCefView::onFullscreenModeChange(bool fullscreen)
{
    QLOG_TRACE() << "fullscreen:" << (fullscreen ? "true" : "false");
    emit fullscreenModeChanged(fullscreen);
}

void PTevCefView::onTakeFocus()
{
    QLOG_TRACE() << "lose focus";
}

void PTevCefView::onGotFocus()
{
    QLOG_TRACE() << "get focus";
    emit gotFocus();
}

void PTevCefView::onKeyEvent(int keyCode)
{
    emit keyEvent(keyCode);
}

void PTevCefView::onBeforePopup(const QString &url, const QString &frameName)
{
    emit beforePopup(url, frameName);
}

void PTevCefView::doClose()
{
    emit onTabClose();
}

void PTevCefView::onLoadEnd(int httpStatusCode)
{
    emit loadEnd(httpStatusCode);
}

void PTevCefView::OnResourceResponse(const QString &url, const QString &statusText,
                                     const QString &response)
{
    emit resourceResponsed(url, statusText, response);
}

void PTevCefView::OnConsoleMessage(const QString &message, const QString &source, int line)
{
    emit consoleMessage(message, source, line);
}

void PTevCefView::OnWebMsgReceived(const QString &frameUrl, const QString &module,
                                   const QString &toDo, const QString &params)
{
    // The view itself goes first, so a slot that serves several views can tell which page sent the
    // message without asking sender().
    emit webMsgReceived(this, frameUrl, module, toDo, params);
}
