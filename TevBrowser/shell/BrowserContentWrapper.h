#pragma once

#include "PBrowserTabItemX.h"
#include "PTabPageViews.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class PTevCefView;
class QStackedWidget;

// The pages behind the main window's tab strip: one page view per tab item in the window's page
// stack. Answers the window's navigation requests per tab, turns the views' signals into its own,
// keeps the home tab on the local offline page while the home page cannot be loaded, and reads the
// cookies after every address change to follow the warehouse system's sign-in (device
// registration and the login pipe message). Registers itself as the browser context, so pop-ups
// of windows without a tab strip become tabs too.
class BrowserContentWrapper : public QObject
{
    Q_OBJECT
public:
    BrowserContentWrapper(QStackedWidget *container, QObject *parent);
    ~BrowserContentWrapper() override;

    // Full path of the offline page in the web folder.
    QString offlinePagePath() const { return m_offlinePagePath; }
    // The view of a tab, or null.
    PTevCefView *viewOf(PBrowserTabItemX *tab) const { return m_tabViews.viewOf(tab); }
    PTevCefView *homeView() const;

signals:
    void requestSendMsgToTev(QString msg);
    void fullscreenModeChanged(bool fullscreen);
    void onWmsLoginChanged(bool isLogin);
    void onNewTab(QString url, QString frameName);
    void requestCLoseTabPage(PBrowserTabItemX *tab);
    void onFocus();
    void onNavigationState(bool canGoBack, bool canGoForward);

public slots:
    void onCefAddressChanged(QString url);
    void onCefTitleChanged(QString title);
    void onCefIconChanged(QList<QString> icons);
    void onGetAllCookie(QString cookieStr);
    void onGotFocus();
    void onCefLoadEnd(int httpStatusCode);
    void onBeforePopup(QString url, QString frameName);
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
    void onClose();
    void sendToWeb(PBrowserTabItemX *pTabWidget, QString callBackMsg);
    void prepareStaticResources();
    void onCefPageZoomChanged(QString pageZoomPercent);
    void onTabClose();

private:
    PTevCefView *senderView() const;
    // The home view goes to the offline page, or to a plain page saying it could not be written.
    void showOfflinePage();

    // The views live in the page stack and the stack in its dialog, which may go before this
    // object does: both are guarded.
    QPointer<PTevCefView> m_homeView;
    PTabPageViews m_tabViews;
    QString m_userId;
    QPointer<QStackedWidget> m_container;
    QString m_offlinePagePath;
    QString m_homeUrl;
};
