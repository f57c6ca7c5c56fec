#pragma once

#include "include/cef_client.h"

#include <QPointer>

#include <list>
#include <mutex>

class QCefView;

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

private:
    bool isViewAlive() const { return !m_hostWidget.isNull(); }

    int m_browserId = 0;
    bool m_isClosing = false;
    mutable std::mutex m_mutex;
    CefRefPtr<CefBrowser> m_mainBrowser;
    QPointer<QCefView> m_hostWidget;
    std::list<CefRefPtr<CefBrowser>> m_popupBrowsers;
    double m_zoomLevel = 1.0;

    IMPLEMENT_REFCOUNTING(QCefViewBrowserHandler);
};
