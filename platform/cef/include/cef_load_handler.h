#pragma once

// Load progress of the main frame. Order for one navigation: OnLoadingStateChange(true), then
// OnLoadStart and OnLoadEnd(httpStatusCode) for a committed document (HTTP errors included), or
// OnLoadError for a navigation that failed or was cancelled (-3), then OnLoadingStateChange(false).

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types.h"

class CefLoadHandler : public virtual CefBaseRefCounted
{
public:
    typedef cef_errorcode_t ErrorCode;
    typedef cef_transition_type_t TransitionType;

    virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                      bool canGoForward)
    {
    }
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             TransitionType transition_type)
    {
    }
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           int httpStatusCode)
    {
    }
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             ErrorCode errorCode, const CefString &errorText,
                             const CefString &failedUrl)
    {
    }
};
