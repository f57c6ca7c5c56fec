#pragma once

// The engine's cookie store. The manager keeps a mirror of the whole store, filled from the
// store's reports; visits run over a snapshot of it, posted to the UI thread.

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

class CefCookieVisitor : public virtual CefBaseRefCounted
{
public:
    // Called once per cookie, in order, count from 0 to total - 1. Setting deleteCookie deletes
    // the cookie; returning false ends the visit.
    virtual bool Visit(const CefCookie &cookie, int count, int total, bool &deleteCookie) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBaseRefCounted
{
public:
    virtual void OnComplete(int num_deleted) = 0;
};

class CefCookieManager : public virtual CefBaseRefCounted
{
public:
    // Null while the engine is not running. callback (optional) runs once the store is loaded.
    static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);

    // Visits every cookie of every site; false when the visit cannot start.
    virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
    // Empty url: every site; empty cookie_name: every name. The callback gets the number deleted.
    virtual bool DeleteCookies(const CefString &url, const CefString &cookie_name,
                               CefRefPtr<CefDeleteCookiesCallback> callback)
        = 0;
    virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};
