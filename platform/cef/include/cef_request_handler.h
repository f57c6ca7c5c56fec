#pragma once

// Navigation and request decisions, authentication and renderer termination.

#include "include/cef_auth_callback.h"
#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_callback.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_response.h"
#include "include/internal/cef_types.h"

class CefRequestCallback : public virtual CefBaseRefCounted
{
public:
    virtual void Continue(bool allow) = 0;
    virtual void Cancel() = 0;
};

class CefRequestHandler : public virtual CefBaseRefCounted
{
public:
    typedef cef_return_value_t ReturnValue;
    typedef cef_termination_status_t TerminationStatus;

    // Before every navigation of every frame, redirects included; true cancels it (the load
    // then reports ERR_ABORTED).
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool user_gesture, bool is_redirect)
    {
        return false;
    }
    // A link opened with a modifier for a background tab; true drops it, false loads it here.
    virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  const CefString &target_url,
                                  cef_window_open_disposition_t target_disposition,
                                  bool user_gesture)
    {
        return false;
    }
    // Before each resource request whose page belongs to this browser; RV_CANCEL blocks it.
    // RV_CONTINUE_ASYNC is taken as RV_CONTINUE (the request cannot wait here).
    virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame,
                                             CefRefPtr<CefRequest> request,
                                             CefRefPtr<CefRequestCallback> callback)
    {
        return RV_CONTINUE;
    }
    // Not called by this engine: QtWebEngine reports no responses.
    virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response)
    {
        return false;
    }
    // Delivered on the UI thread, posted. True: the answer follows through callback; false
    // cancels the challenge.
    virtual bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    bool isProxy, const CefString &host, int port,
                                    const CefString &realm, const CefString &scheme,
                                    CefRefPtr<CefAuthCallback> callback)
    {
        return false;
    }
    // Not consulted by this engine (its cookie filter does not know the browser); every cookie
    // is allowed, as the defaults say.
    virtual bool CanGetCookies(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request)
    {
        return true;
    }
    virtual bool CanSetCookie(CefRefPtr<CefBrowser> browser, CefRefPtr<CefRequest> request,
                              const CefCookie &cookie)
    {
        return true;
    }
    virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status)
    {
    }
};
