#pragma once

#include "include/cef_client.h"

#include <QPointer>
#include <QString>

#include <list>
#include <mutex>

#include "BrowserHandlerRules.h"

class QCefView;

// One pending HTTP authentication challenge, handed from the engine's thread to the UI thread.
struct auth_credentials_param_t
{
    auth_credentials_param_t(CefRefPtr<CefBrowser> browser, bool isProxy, const CefString &host,
                             int port, const CefString &realm, const CefString &scheme,
                             CefRefPtr<CefAuthCallback> callback);
    ~auth_credentials_param_t();

    CefRefPtr<CefBrowser> browser;
    bool isProxy;
    CefString host;
    int port;
    CefString realm;
    CefString scheme;
    CefRefPtr<CefAuthCallback> callback;
};

// Engine client of one page view. Every browser-process callback for the view's browser, and
// for every pop-up opened from it, arrives here and is reported to the view's hooks while the
// view is alive (m_hostWidget still tracks it).
//
// m_mutex guards m_mainBrowser and m_browserId only; everything else is touched on the UI
// thread.
class QCefViewBrowserHandler : public CefClient,
                               public CefContextMenuHandler,
                               public CefDisplayHandler,
                               public CefFocusHandler,
                               public CefKeyboardHandler,
                               public CefLifeSpanHandler,
                               public CefLoadHandler,
                               public CefRequestHandler,
                               public CefDownloadHandler
{
public:
    explicit QCefViewBrowserHandler(QCefView *view);
    ~QCefViewBrowserHandler() override;

    // Main browser; null before the engine created it and after it closed.
    CefRefPtr<CefBrowser> GetBrowser() const;
    int GetBrowserId() const;
    bool IsClosing() const;
    void setHostWidget(QCefView *view);

    // Both may be called from any thread; they move themselves to the UI thread.
    void CloseAllPopupBrowsers(bool forceClose);
    void CloseAllBrowsers(bool forceClose);

    // Process messages to the renderer of the main browser (nothing without one).
    void SendToWeb(const CefString &msg);
    void SendToWeb(const CefString &name, const CefString &data);

    // Visits every cookie of the engine with a CCookieVisitor for the view.
    void GetAllCookies();

    // CefClient
    CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
    CefRefPtr<CefDialogHandler> GetDialogHandler() override { return nullptr; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
    CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
    CefRefPtr<CefDragHandler> GetDragHandler() override { return nullptr; }
    CefRefPtr<CefFindHandler> GetFindHandler() override { return nullptr; }
    CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return nullptr; }
    CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return nullptr; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                  CefRefPtr<CefProcessMessage> message) override;

    // CefDisplayHandler
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         const CefString &url) override;
    void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) override;

    // CefLifeSpanHandler
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
    bool DoClose(CefRefPtr<CefBrowser> browser) override;
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

    // CefLoadHandler
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   int httpStatusCode) override;

    // CefDownloadHandler
    void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                          const CefString &suggested_name,
                          CefRefPtr<CefBeforeDownloadCallback> callback) override;

    // CefContextMenuHandler
    void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             CefRefPtr<CefContextMenuParams> params,
                             CefRefPtr<CefMenuModel> model) override;
    bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefContextMenuParams> params, int command_id,
                              EventFlags event_flags) override;

    // CefDisplayHandler (icons, full screen, console)
    void OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                            const std::vector<CefString> &icon_urls) override;
    void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
    bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                          const CefString &message, const CefString &source, int line) override;

    // CefFocusHandler
    void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) override;
    void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

    // CefKeyboardHandler
    bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                    CefEventHandle os_event) override;

    // CefLifeSpanHandler (pop-ups)
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString &target_url, const CefString &target_frame_name,
                       WindowOpenDisposition target_disposition, bool user_gesture,
                       const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                       CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                       bool *no_javascript_access) override;

    // CefLoadHandler (state, start, errors)
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override;
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     TransitionType transition_type) override;
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                     const CefString &errorText, const CefString &failedUrl) override;

    // CefRequestHandler
    bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefRequest> request, bool user_gesture,
                        bool is_redirect) override;
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          const CefString &target_url, WindowOpenDisposition target_disposition,
                          bool user_gesture) override;
    ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefRequest> request,
                                     CefRefPtr<CefRequestCallback> callback) override;
    bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefRequest> request,
                            CefRefPtr<CefResponse> response) override;
    bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool isProxy,
                            const CefString &host, int port, const CefString &realm,
                            const CefString &scheme, CefRefPtr<CefAuthCallback> callback) override;
    void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                   TerminationStatus status) override;

    // CefDownloadHandler (progress)
    void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                           CefRefPtr<CefDownloadItemCallback> callback) override;

    // Answers one authentication challenge and takes ownership of param; off the UI thread it
    // posts CBHandleAuthCredentials there.
    void HandleAuthCredentials(auth_credentials_param_t *param);
    void CBHandleAuthCredentials(auth_credentials_param_t *param);

    // Video playback links handed over by the URL scheme routing.
    void openNvrNativePlay(QString url);
    void openNvrCloudPlay(QString url);
    bool getNvrInfo(QString reply, QString &ip, QString &user, QString &password, int &channel,
                    QString &error);

private:
    bool isViewAlive() const { return !m_hostWidget.isNull(); }
    // Hands URLs of the custom schemes to their opener; true when one took the URL.
    bool routeSchemeUrl(const QString &url);

    int m_browserId = 0;
    bool m_isClosing = false;
    mutable std::mutex m_mutex;
    CefRefPtr<CefBrowser> m_mainBrowser;
    QPointer<QCefView> m_hostWidget;
    std::list<CefRefPtr<CefBrowser>> m_popupBrowsers;
    double m_zoomLevel = 1.0;
    // Reloads after renderer crashes, capped so a page that keeps crashing is left alone.
    browserrules::CrashReloadLimit m_crashReloads;

    IMPLEMENT_REFCOUNTING(QCefViewBrowserHandler);
};
