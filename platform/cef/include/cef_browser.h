#pragma once

// Browsers and their hosts.
//
// A browser is a QQuickView holding a QML WebEngineView. CreateBrowser only queues the
// creation: the browser arrives in CefLifeSpanHandler::OnAfterCreated, then its first
// navigation starts. Every method is to be called on the UI thread, except SendProcessMessage,
// CloseBrowser and SetFocus, which may be called from any thread (they are re-posted).
//
// Close protocol: CloseBrowser(false) first lets the page's unload handlers run; CloseBrowser(true)
// skips them. Then DoClose is asked: false destroys the browser (OnBeforeClose follows on the UI
// thread), true leaves the closing to the host, which ends it by destroying the parent window
// (or by another CloseBrowser whose DoClose answers false). Destroying the parent window always
// destroys the browser: OnBeforeClose follows, without DoClose.

#include "include/cef_base.h"
#include "include/cef_frame.h"
#include "include/cef_process_id.h"
#include "include/cef_process_message.h"
#include "include/cef_request_context.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

#include <vector>

class CefBrowserHost;
class CefClient;

class CefBrowser : public virtual CefBaseRefCounted
{
public:
    virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
    virtual bool CanGoBack() = 0;
    virtual void GoBack() = 0;
    virtual bool CanGoForward() = 0;
    virtual void GoForward() = 0;
    virtual bool IsLoading() = 0;
    virtual void Reload() = 0;
    virtual void ReloadIgnoreCache() = 0;
    virtual void StopLoad() = 0;
    // Positive, unique in the process, never reused.
    virtual int GetIdentifier() = 0;
    virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
    // True for pop-ups opened by a page and for developer-tools browsers.
    virtual bool IsPopup() = 0;
    // True once a document has been committed (a page, an HTTP error page or a loaded string).
    virtual bool HasDocument() = 0;
    virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFocusedFrame() = 0;
    virtual CefRefPtr<CefFrame> GetFrame(const CefString &name) = 0;
    virtual size_t GetFrameCount() = 0;
    virtual void GetFrameNames(std::vector<CefString> &names) = 0;
    // Hands the message to the renderer side's sender (include/tev_engine.h); false without one.
    virtual bool SendProcessMessage(CefProcessId target_process,
                                    CefRefPtr<CefProcessMessage> message)
        = 0;
};

class CefBrowserHost : public virtual CefBaseRefCounted
{
public:
    static bool CreateBrowser(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                              const CefString &url, const CefBrowserSettings &settings,
                              CefRefPtr<CefRequestContext> request_context);

    virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
    virtual void CloseBrowser(bool force_close) = 0;
    virtual bool TryCloseBrowser() = 0;
    virtual void SetFocus(bool focus) = 0;
    // The native id of the browser's own window (0 once destroyed).
    virtual CefWindowHandle GetWindowHandle() = 0;
    virtual CefWindowHandle GetOpenerWindowHandle() = 0;
    virtual bool HasView() = 0;
    virtual CefRefPtr<CefClient> GetClient() = 0;
    virtual CefRefPtr<CefRequestContext> GetRequestContext() = 0;
    // Zoom level: the page's zoom factor is 1.2 to the power of the level.
    virtual double GetZoomLevel() = 0;
    virtual void SetZoomLevel(double zoomLevel) = 0;
    // Opens (or raises) a developer-tools browser for this page, served by client.
    virtual void ShowDevTools(const CefWindowInfo &windowInfo, CefRefPtr<CefClient> client,
                              const CefBrowserSettings &settings,
                              const CefPoint &inspect_element_at)
        = 0;
    virtual void CloseDevTools() = 0;
    virtual bool HasDevTools() = 0;
    virtual void WasResized() = 0;
    virtual void WasHidden(bool hidden) = 0;
    virtual void NotifyMoveOrResizeStarted() = 0;
};
