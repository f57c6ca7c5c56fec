#pragma once

// Key events of a browser. OnPreKeyEvent sees every key event before the page; OnKeyEvent sees
// the events the page did not handle. A press gives KEYEVENT_RAWKEYDOWN and, when it produces
// text, KEYEVENT_CHAR; a release gives KEYEVENT_KEYUP. os_event is the QKeyEvent.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/internal/cef_types.h"

class CefKeyboardHandler : public virtual CefBaseRefCounted
{
public:
    virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                               CefEventHandle os_event, bool *is_keyboard_shortcut)
    {
        return false;
    }
    virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent &event,
                            CefEventHandle os_event)
    {
        return false;
    }
};
