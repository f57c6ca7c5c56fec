#pragma once

// Browser life span: pop-ups, creation and the close protocol (see include/cef_browser.h).

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types.h"

class CefClient;

class CefLifeSpanHandler : public virtual CefBaseRefCounted
{
public:
    typedef cef_window_open_disposition_t WindowOpenDisposition;

    // A page asks for a new window, before it exists. True cancels it. False creates a pop-up
    // browser with windowInfo (all zero: a top-level window), served by client (this client
    // unless changed) with settings. no_javascript_access is not honoured: the opener keeps its
    // window reference.
    virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString &target_url, const CefString &target_frame_name,
                               WindowOpenDisposition target_disposition, bool user_gesture,
                               const CefPopupFeatures &popupFeatures, CefWindowInfo &windowInfo,
                               CefRefPtr<CefClient> &client, CefBrowserSettings &settings,
                               bool *no_javascript_access)
    {
        return false;
    }
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { }
    virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { }
};
