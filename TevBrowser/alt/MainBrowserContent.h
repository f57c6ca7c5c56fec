#pragma once

#include "PBrowserTabItemX.h"
#include "PTabPageViews.h"

#include <QDialog>
#include <QList>
#include <QString>

class MainBrowser;
class PTevCefView;
class QResizeEvent;

namespace Ui {
class MainBrowserContent;
}

// The pages of the older main window: a frameless child of the window laid over its content
// area, with a page stack that holds one page view per tab. Carries addresses and titles into
// the tabs, reads the cookies after every address change to follow the warehouse system's
// sign-in (the window's header, device registration, the login pipe message), opens pages that a
// page pops up as new tabs, and passes a page's focus and full-screen requests to the window.
// Registers itself as the browser context, so pop-ups of windows without tabs become tabs too.
// Page messages from its views go nowhere.
class MainBrowserContent : public QDialog
{
    Q_OBJECT
public:
    explicit MainBrowserContent(QWidget *parent);
    ~MainBrowserContent() override;

    // The view of a tab, or null.
    PTevCefView *viewOf(PBrowserTabItemX *tab) const { return m_tabViews.viewOf(tab); }
    // The id last handed to device registration.
    QString userId() const { return m_userId; }

signals:
    void requestSendMsgToTev(QString msg);

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onCefIconChanged(QList<QString> icons);
    void onFullscreenModeChange(bool fullscreen);
    void onCefWebMsgReceived(PTevCefView *pTevCefView, QString strUrl, QString module,
                             QString todo, QString param);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    void onCefLoadEnd(int httpStatusCode);
    void onBeforePopup(QString url, QString frameName);
    void onSettingBtnClicked();
    PTevCefView *add(PBrowserTabItemX *pTabWidget);
    void home(PBrowserTabItemX *pTabWidget);
    PTevCefView *createWebView(QString url);
    void active(PBrowserTabItemX *pTabWidget);
    void forward(PBrowserTabItemX *pTabWidget);
    void back(PBrowserTabItemX *pTabWidget);
    void refresh(PBrowserTabItemX *pTabWidget);
    void closePage(PBrowserTabItemX *pTabWidget);
    void zoomPage(PBrowserTabItemX *pTabWidget, double percent);
    void clearCookies(PBrowserTabItemX *pTabWidget);
    QString decodeUserIdFromCookie(QString cookieStr);
    void onAboutToQuit();
    void sendToWeb(PBrowserTabItemX *pTabWidget, QString callBackMsg);

private slots:
    QString getPrintConfig(QString module, QString todo, QString param);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The window that owns this widget, or null.
    MainBrowser *owner() const;

    Ui::MainBrowserContent *ui;
    PTabPageViews m_tabViews;
    QString m_userId;
};
