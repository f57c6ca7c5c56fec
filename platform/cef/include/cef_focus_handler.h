#pragma once

// Keyboard focus moving into and out of a browser.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_types.h"

class CefFocusHandler : public virtual CefBaseRefCounted
{
public:
    typedef cef_focus_source_t FocusSource;

    // Focus leaves the page (next: forward).
    virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) { }
    // The page is about to take focus; true refuses it. Not asked by this engine.
    virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source) { return false; }
    virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) { }
};
