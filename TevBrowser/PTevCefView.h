/*
 * Pairs overridden QCefView hooks with signals that carry their arguments on. The base class calls
 * a hook, the hook emits, and the connected slots do the work; the view keeps no record of what it
 * passed on.
 */
#pragma once

#include "QCefView.h"

#include <QList>
#include <QString>

// The program's page view: every page event becomes a signal. Takes no keyboard focus itself;
// key input reaches the page through its native browser window.
class PTevCefView : public QCefView
{
    Q_OBJECT
public:
    PTevCefView(QString url, QWidget *parent);

signals:
    // MainBrowserContent connects through SIGNAL() strings, which match on the written parameter
    // types. Changing a signature here means changing those strings too: a mismatch still compiles
    // and shows only as a failed connect at run time.
    void addressChanged(QString url);
    void titleChanged(QString title);
    // onIconChange has an empty body, so it does not raise this signal.
    void iconChanged(QList<QString> icons);
    void pageZoomChanged(QString pageZoomPercent);
    void keyEvent(int keyCode);
    void beforePopup(QString url, QString frame_name);
    // A signal despite its prefix; doClose emits it.
    void onTabClose();
    void fullscreenModeChanged(bool fullscreen);
    void resourceResponsed(QString URL, QString StatusText, QString response);
    void consoleMessage(QString Msg, QString Source, int line);
    void loadEnd(int httpStatusCode);
    void webMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module, QString todo,
                        QString param);
    void getAllCookie(QString cookie);
    void gotFocus();

public:
    // Hooks, each emitting its signal.
    void onGetAllCookie(const QString &cookie) override;
    void onAddressChange(const QString &url) override;
    void onTitleChange(const QString &title) override;
    void onIconChange(const QList<QString> &icons) override;
    void onPageZoomChange(const QString &zoomPercent) override;
    void onFullscreenModeChange(bool fullscreen) override;
    // Only traces the loss of focus; gotFocus has no counterpart for it.
    void onTakeFocus() override;
    void onGotFocus() override;
    void onKeyEvent(int keyCode) override;
    void onBeforePopup(const QString &url, const QString &frameName) override;
    void doClose() override;
    void onLoadEnd(int httpStatusCode) override;
    void OnResourceResponse(const QString &url, const QString &statusText,
                            const QString &response) override;
    void OnConsoleMessage(const QString &message, const QString &source, int line) override;
    void OnWebMsgReceived(const QString &frameUrl, const QString &module, const QString &toDo,
                          const QString &params) override;
};
