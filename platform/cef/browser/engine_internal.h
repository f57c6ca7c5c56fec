#pragma once

// Internals of the engine layer: the engine context (profile, browsers, observers) and the
// browser implementation over a QQuickView holding BrowserView.qml.

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "common/UiThread.h"
#include "include/tev_engine.h"

#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QUrl>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class QQmlEngine;
class QQuickWebEngineProfile;
class QWebEngineUrlSchemeHandler;
class QWebEngineUrlRequestInterceptor;

namespace tevcef {
namespace internal {

class BrowserImpl;
class DownloadManager;

// Error page of a navigation that failed, as Chromium names it.
inline constexpr const char *kErrorPageUrl = "chrome-error://chromewebdata/";
// Scheme through which a page's script names the window it is about to open (QtWebEngine's
// new-view request has no frame name).
inline constexpr const char *kPopupNameScheme = "tevpopupname";

class EngineContext
{
public:
    static EngineContext &instance();

    bool prepared = false;
    bool running = false;
    bool everStarted = false;
    CefRefPtr<CefApp> app;
    CefSettings settings;
    QQuickWebEngineProfile *profile = nullptr;
    QQmlEngine *qmlEngine = nullptr;
    QWebEngineUrlSchemeHandler *unhandledSchemes = nullptr;
    QWebEngineUrlRequestInterceptor *interceptor = nullptr;
    DownloadManager *downloads = nullptr;
    std::vector<QByteArray> layerSchemes; // registered here, answered with an unknown-scheme error
    bool popupNameScheme = false; // the pages' window names of new windows reach the layer
    QWebEngineUrlSchemeHandler *popupNames = nullptr;

    std::vector<EngineObserver *> observers;
    SaveFileDialog saveFileDialog;

    // Live browsers in creation order (UI thread).
    std::vector<CefRefPtr<BrowserImpl>> browsers;
    int nextBrowserId = 1;

    // Windows of closed browsers, deleted later (or at CefShutdown).
    std::vector<QPointer<QQuickView>> retiredWindows;
    // Depth of engine callbacks on the stack of the UI thread.
    int callbackDepth = 0;

    // Cookie mirror (UI thread).
    std::vector<QNetworkCookie> cookies;

    std::mutex senderMutex;
    ProcessMessageSender sender;
    PromptHandler promptHandler;
    RequestTagger requestTagger;

    CefRefPtr<BrowserImpl> find(int id) const;
    CefRefPtr<BrowserImpl> findByView(QObject *webEngineView) const;
    CefRefPtr<BrowserImpl> findByToken(const QString &token) const;
    void add(CefRefPtr<BrowserImpl> browser);
    void remove(BrowserImpl *browser);

    template<class F> void notify(F &&f)
    {
        const auto copy = observers;
        for (EngineObserver *o : copy)
            f(o);
    }
};

// Receives the QML view's events; lives as long as the view.
class ViewBridge : public QObject
{
    Q_OBJECT
public:
    explicit ViewBridge(BrowserImpl *browser);
    void detach() { m_browser = nullptr; }

    Q_INVOKABLE void loadingChanged(const QUrl &url, int status, int errorCode,
                                    const QString &errorString);
    Q_INVOKABLE bool navigationRequested(const QUrl &url, bool isMainFrame, int navigationType);
    Q_INVOKABLE QObject *newViewRequested(const QUrl &url, int destination, bool userInitiated);
    Q_INVOKABLE void urlChanged(const QUrl &url);
    Q_INVOKABLE void titleChanged(const QString &title);
    Q_INVOKABLE void iconChanged(const QUrl &icon);
    Q_INVOKABLE void fullScreenRequested(bool on);
    Q_INVOKABLE void consoleMessage(int level, const QString &message, int line,
                                    const QString &source);
    Q_INVOKABLE void renderProcessTerminated(int status, int exitCode);
    Q_INVOKABLE void windowCloseRequested();
    Q_INVOKABLE void activeFocusChanged(bool focused);
    Q_INVOKABLE void authenticationRequested(QObject *request);
    Q_INVOKABLE void contextMenuRequested(QObject *request);
    // True when the prompt is answered here (the engine's own dialog must not show).
    Q_INVOKABLE bool promptRequested(QObject *request, const QString &message);
    Q_INVOKABLE void linkHovered(const QUrl &url);
    void parentDestroyed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    BrowserImpl *m_browser;
};

// The browser's window: a QQuickView that reports close requests, key events and the loss of
// its native window to its browser.
class BrowserWindow : public QQuickView
{
public:
    BrowserWindow(QQmlEngine *engine, BrowserImpl *browser);
    ~BrowserWindow() override;
    void detach() { m_browser = nullptr; }

protected:
    bool event(QEvent *event) override;

private:
    BrowserImpl *m_browser;
};

class FrameImpl;

class BrowserImpl : public CefBrowser, public CefBrowserHost
{
public:
    enum class Kind { Main, Popup, DevTools };

    BrowserImpl(int id, Kind kind, CefRefPtr<CefClient> client, const CefBrowserSettings &settings,
                CefRefPtr<BrowserImpl> opener);
    ~BrowserImpl() override;

    // Builds the window and the QML view; false when it cannot be shown where asked.
    bool createView(const CefWindowInfo &windowInfo);
    bool createView(const CefWindowInfo &windowInfo, QWindow *parent);
    // OnAfterCreated, once.
    void announce();
    // Loads url when nothing holds the first navigation any more.
    void startFirstNavigation(const QString &url);
    std::shared_ptr<void> holdFirstNavigation();
    bool addUserScript(const QString &name, const QString &source, ScriptInjection injection,
                       unsigned worldId, bool runsOnSubFrames);
    // Immediate end of the browser: OnBeforeClose, then the window goes.
    void destroy();
    bool isDestroyed() const { return m_destroyed; }
    bool isAnnounced() const { return m_announced; }

    QObject *viewObject() const { return m_root; }
    BrowserWindow *window() const { return m_window; }
    CefRefPtr<BrowserImpl> opener() const { return m_opener; }
    Kind kind() const { return m_kind; }
    void setDevToolsOf(BrowserImpl *inspected) { m_inspected = inspected; }
    CefRefPtr<CefFrame> mainFrame();

    // Events from the view.
    void onLoadingChanged(const QUrl &url, int status, int errorCode, const QString &errorString);
    bool onNavigationRequested(const QUrl &url, bool isMainFrame, int navigationType);
    QObject *onNewViewRequested(const QUrl &url, int destination, bool userInitiated);
    void onUrlChanged(const QUrl &url);
    void onTitleChanged(const QString &title);
    void onIconChanged(const QUrl &icon);
    void onFullScreenRequested(bool on);
    void onConsoleMessage(int level, const QString &message, int line, const QString &source);
    void onRenderProcessTerminated(int status, int exitCode);
    void onWindowCloseRequested();
    void onActiveFocusChanged(bool focused);
    void onAuthenticationRequested(QObject *request);
    void onContextMenuRequested(QObject *request);
    void onStatusMessage(const QString &text);
    // The window's close button.
    void onWindowClosing();
    // The native window went away under us (its parent was destroyed).
    void onNativeWindowLost();
    void onParentGone();
    void onParentResized();
    // The parent window is about to show: a view waiting for it shows too.
    void onParentShown();
    // The parent window hides: the view hides with it and waits for it to show again.
    void onParentHidden();
    // True when the key event was consumed.
    bool onKeyEvent(QKeyEvent *event, bool preview);

    // Browser-side actions shared with frames and menus.
    void loadUrl(const QString &url);
    void loadString(const QString &html, const QString &url);
    void executeJavaScript(const QString &code);
    void triggerWebAction(int action);
    void navigationHoldReleased();
    bool navigationHeld() const { return !m_navigationStarted && !m_navigationHold.expired(); }
    QString currentUrl() const;
    const QString &token() const { return m_token; }
    // The frame name a page gave the new window for url, just before asking for it.
    void notePopupName(const QString &url, const QString &name);
    QString takePopupName(const QUrl &url);
    // Whether a request with this first-party URL (or, for a main-frame request, this URL)
    // belongs to this browser's page.
    bool ownsRequest(const QUrl &firstParty, const QUrl &requestUrl, bool mainFrame) const;

    // CefBrowser
    CefRefPtr<CefBrowserHost> GetHost() override { return this; }
    bool CanGoBack() override;
    void GoBack() override;
    bool CanGoForward() override;
    void GoForward() override;
    bool IsLoading() override;
    void Reload() override;
    void ReloadIgnoreCache() override;
    void StopLoad() override;
    int GetIdentifier() override { return m_id; }
    bool IsSame(CefRefPtr<CefBrowser> that) override;
    bool IsPopup() override { return m_kind != Kind::Main; }
    bool HasDocument() override { return m_hasDocument; }
    CefRefPtr<CefFrame> GetMainFrame() override { return mainFrame(); }
    CefRefPtr<CefFrame> GetFocusedFrame() override { return mainFrame(); }
    CefRefPtr<CefFrame> GetFrame(const CefString &name) override;
    size_t GetFrameCount() override { return 1; }
    void GetFrameNames(std::vector<CefString> &names) override;
    bool SendProcessMessage(CefProcessId target_process,
                            CefRefPtr<CefProcessMessage> message) override;

    // CefBrowserHost
    CefRefPtr<CefBrowser> GetBrowser() override { return this; }
    void CloseBrowser(bool force_close) override;
    bool TryCloseBrowser() override;
    void SetFocus(bool focus) override;
    CefWindowHandle GetWindowHandle() override;
    CefWindowHandle GetOpenerWindowHandle() override;
    bool HasView() override { return false; }
    CefRefPtr<CefClient> GetClient() override { return m_client; }
    CefRefPtr<CefRequestContext> GetRequestContext() override;
    double GetZoomLevel() override;
    void SetZoomLevel(double zoomLevel) override;
    void ShowDevTools(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                      const CefBrowserSettings &settings,
                      const CefPoint &inspect_element_at) override;
    void CloseDevTools() override;
    bool HasDevTools() override;
    void WasResized() override;
    void WasHidden(bool hidden) override;
    void NotifyMoveOrResizeStarted() override { }

private:
    void closeOnUiThread(bool force);
    void closeAllowed();
    void applySettings();
    void reportTitle(const QString &title);
    void reportAddress(const QString &url);
    void runEngineMenuCommand(int commandId);
    QString mapStringUrl(const QUrl &url) const;

    template<class H, class F> void dispatch(CefRefPtr<H> (CefClient::*getter)(), F &&f);
    // Runs f(this) from the event loop, once the view's signal handler has returned: a client's
    // handler may run a modal window, and a view must never be destroyed inside one of its own
    // handlers. Calls run in the order they were made; one still waiting when the browser closes
    // is dropped.
    template<class F> void later(F &&f);
    struct LoadChange;
    void reportLoadChange(const LoadChange &change);

    const int m_id;
    const Kind m_kind;
    const QString m_token; // random; names this browser to its pages' scripts
    struct PopupName
    {
        QString url;
        QString name;
        qint64 at;
    };
    std::vector<PopupName> m_popupNames;
    CefRefPtr<CefClient> m_client;
    CefBrowserSettings m_settings;
    CefRefPtr<BrowserImpl> m_opener;
    BrowserImpl *m_inspected = nullptr;
    CefRefPtr<BrowserImpl> m_devTools;

    QPointer<BrowserWindow> m_window;
    QPointer<ViewBridge> m_bridge;
    // The view's QML root: it goes with the view's window, which may be deleted before this
    // browser's own clean-up has run.
    QPointer<QObject> m_root;
    QPointer<QWindow> m_parent;
    CefRefPtr<FrameImpl> m_mainFrame;

    bool m_announced = false;
    bool m_showWithParent = false;
    // Read from any thread (SendProcessMessage, frames); set on the UI thread.
    std::atomic<bool> m_destroyed{ false };
    bool m_hasDocument = false;
    bool m_loading = false;
    bool m_navigationStarted = false;
    bool m_closeRequested = false;
    std::weak_ptr<void> m_navigationHold;
    // The first navigation, once allowed: the creation URL, or what LoadURL / LoadString asked
    // for while it was held.
    QString m_pendingUrl;
    QString m_pendingHtml;
    bool m_pendingIsString = false;
    bool m_pendingAsked = false;
    QUrl m_navigationUrl; // target of the latest main-frame navigation
    int m_lastNavigationType = 1;

    QString m_stringUrl; // address of the document shown by LoadString
    QString m_reportedUrl; // last address reported
    QString m_reportedTitle; // last title reported
    double m_zoomLevel = 0.0;

    IMPLEMENT_REFCOUNTING(BrowserImpl);
};

template<class F> inline void BrowserImpl::later(F &&f)
{
    if (m_destroyed)
        return;
    CefRefPtr<BrowserImpl> keep(this);
    postToUi([keep, f = std::forward<F>(f)]() {
        if (!keep->m_destroyed)
            f(keep.get());
    });
}

template<class H, class F>
inline void BrowserImpl::dispatch(CefRefPtr<H> (CefClient::*getter)(), F &&f)
{
    if (m_destroyed || !m_client)
        return;
    announce();
    CefRefPtr<BrowserImpl> keep(this);
    CefRefPtr<CefClient> client = m_client;
    CefRefPtr<H> handler = (client.get()->*getter)();
    if (handler) {
        EngineContext &ctx = EngineContext::instance();
        ++ctx.callbackDepth;
        f(handler);
        --ctx.callbackDepth;
    }
}

class FrameImpl : public CefFrame
{
public:
    FrameImpl(BrowserImpl *browser, bool main, const QString &url);
    void detach() { m_browser = nullptr; }

    bool IsValid() override;
    void Undo() override;
    void Redo() override;
    void Cut() override;
    void Copy() override;
    void Paste() override;
    void Delete() override;
    void SelectAll() override;
    void ViewSource() override;
    void LoadURL(const CefString &url) override;
    void LoadString(const CefString &string_val, const CefString &url) override;
    void ExecuteJavaScript(const CefString &code, const CefString &script_url,
                           int start_line) override;
    bool IsMain() override { return m_main; }
    bool IsFocused() override { return m_main; }
    CefString GetName() override { return CefString(); }
    int64_t GetIdentifier() override;
    CefRefPtr<CefFrame> GetParent() override;
    CefString GetURL() override;
    CefRefPtr<CefBrowser> GetBrowser() override;

private:
    bool action(int webAction);

    BrowserImpl *m_browser; // the browser keeps its frames; cleared when it is destroyed
    CefRefPtr<CefBrowser> m_subFrameOwner;
    const bool m_main;
    const QString m_url;

    IMPLEMENT_REFCOUNTING(FrameImpl);
};

// The application's window with this native id (only windows that have one), or null.
QWindow *findParentWindow(cef_window_handle_t id);

// What a navigation to the text loads (LoadURL, the creation URL): see browser.cpp.
QUrl fixedUpUrl(const QString &text);

void startCookieMirror(QQuickWebEngineProfile *profile);
void stopCookieMirror();
bool isLayerScheme(const QString &scheme);
bool mayRegisterSchemes();
// A browser has closed: once the closing is over, the heap's free memory goes back to the system.
void scheduleHeapTrim();

} // namespace internal
} // namespace tevcef
