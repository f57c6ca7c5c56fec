#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class CCefWindow;

// One cookie of a finished cookie visit: a pair of the cookie string with the domain it was set for.
struct QCefCookie
{
    QString name;
    QString value;
    QString domain;
};

// Widget showing one web page in a native browser window. Page operations reach the engine
// through the window, its browser handler and the handler's browser; each one quietly does
// nothing (or answers false) while a link of that chain is missing, e.g. before the engine has
// created the browser.
//
// The browser client reports page events through the virtual hooks below, on the main thread
// (the UI thread of the engine). In this class every hook but clearCookies() ignores the event.
class QCefView : public QWidget
{
    Q_OBJECT
public:
    explicit QCefView(QString url, QWidget *parent = nullptr);
    ~QCefView() override;

    void navigateToString(const QString &content, const QString &url);
    void navigateToUrl(const QString &url);
    bool browserCanGoBack();
    bool browserCanGoForward();
    void browserGoBack();
    void browserGoForward();
    bool browserIsLoading();
    void browserReload();
    void browserStopLoad();

    // Visits every cookie of the engine; the cookie string arrives later through
    // onGetAllCookie(), an empty one when the store holds none. Needs no browser, only the window
    // and its handler.
    void GetAllCookies();
    // The cookies of the last finished visit, in the cookie string's order; set just before
    // onGetAllCookie() is called.
    QList<QCefCookie> visitedCookies() const;
    // Called by the cookie visitor on the main thread when a visit has ended.
    void cookiesVisited(const QString &cookie, const QList<QCefCookie> &cookies);

    // Whether a cookie of this domain is the warehouse system's: exactly the installation's
    // cookie domain (Web/CookieDomain); with that setting empty no domain is.
    static bool isWarehouseCookieDomain(const QString &domain);
    static bool isWarehouseCookieDomain(const QString &domain, const QString &cookieDomain);
    unsigned long long getCefWinId();

    // Page zoom as a factor (1.0 is 100 %); factors outside 0.25 .. 5.0 are ignored.
    void SetZoomLevel(double factor);
    void browserShowDevTool();

    // Page reply to the renderer of the view's browser ("CallbackFunc").
    void sendToWeb(const QString &msg);
    // Process message `name` with the arguments [name, data].
    void sendToWeb(const QString &name, const QString &data);

    // Hooks called by the browser client.
    virtual void onGetAllCookie(const QString &cookie) { }
    virtual void onAddressChange(const QString &url) { }
    virtual void onTitleChange(const QString &title) { }
    virtual void onIconChange(const QList<QString> &icons) { }
    virtual void onPageZoomChange(const QString &zoomPercent) { }
    virtual void onFullscreenModeChange(bool fullscreen) { }
    virtual void onTakeFocus() { }
    virtual void onGotFocus() { }
    virtual void onKeyEvent(int keyCode) { }
    virtual void onBeforePopup(const QString &url, const QString &frameName) { }
    virtual void doClose() { }
    virtual void onLoadStateChange(bool loading) { }
    virtual void onLoadStart() { }
    virtual void onLoadEnd(int httpStatusCode) { }
    virtual void onLoadError(int errorCode, const QString &errorText, const QString &failedUrl) { }
    virtual void OnResourceResponse(const QString &url, const QString &statusText,
                                    const QString &response)
    {
    }
    virtual void OnConsoleMessage(const QString &message, const QString &source, int line) { }
    virtual void OnWebMsgReceived(const QString &frameUrl, const QString &module,
                                  const QString &toDo, const QString &params)
    {
    }
    // Deletes every cookie of the engine (all sites, shared by every view).
    virtual void clearCookies();

private:
    QPointer<CCefWindow> m_window;
    QList<QCefCookie> m_visitedCookies;
};
