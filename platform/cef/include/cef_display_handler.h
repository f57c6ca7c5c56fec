#pragma once

// Address, title, icons, full screen, status and console output of a browser.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/internal/cef_types.h"

#include <vector>

class CefDisplayHandler : public virtual CefBaseRefCounted
{
public:
    virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 const CefString &url)
    {
    }
    virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString &title) { }
    virtual void OnFaviconURLChange(CefRefPtr<CefBrowser> browser,
                                    const std::vector<CefString> &icon_urls)
    {
    }
    // The page entered or left full screen; the request is always granted.
    virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) { }
    virtual bool OnTooltip(CefRefPtr<CefBrowser> browser, CefString &text) { return false; }
    virtual void OnStatusMessage(CefRefPtr<CefBrowser> browser, const CefString &value) { }
    // True suppresses the engine's own console output of the message.
    virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, cef_log_severity_t level,
                                  const CefString &message, const CefString &source, int line)
    {
        return false;
    }
};
