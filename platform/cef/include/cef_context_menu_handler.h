#pragma once

// The page context menu: the engine fills a model with its own entries, the handler may change
// it, the menu is shown as a QMenu, and a chosen command goes to OnContextMenuCommand (false:
// the engine carries out its own command, if the id is one of its own).

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_menu_model.h"
#include "include/internal/cef_types.h"

#include <vector>

class CefContextMenuParams : public virtual CefBaseRefCounted
{
public:
    typedef cef_context_menu_type_flags_t TypeFlags;
    typedef cef_context_menu_media_type_t MediaType;
    typedef cef_context_menu_edit_state_flags_t EditStateFlags;

    virtual int GetXCoord() = 0;
    virtual int GetYCoord() = 0;
    virtual TypeFlags GetTypeFlags() = 0;
    virtual CefString GetLinkUrl() = 0;
    virtual CefString GetUnfilteredLinkUrl() = 0;
    virtual CefString GetSourceUrl() = 0;
    virtual bool HasImageContents() = 0;
    virtual CefString GetTitleText() = 0;
    virtual CefString GetPageUrl() = 0;
    virtual CefString GetFrameUrl() = 0;
    virtual CefString GetFrameCharset() = 0;
    virtual MediaType GetMediaType() = 0;
    virtual CefString GetSelectionText() = 0;
    virtual CefString GetMisspelledWord() = 0;
    virtual bool GetDictionarySuggestions(std::vector<CefString> &suggestions) = 0;
    virtual bool IsEditable() = 0;
    virtual bool IsSpellCheckEnabled() = 0;
    virtual EditStateFlags GetEditStateFlags() = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted
{
public:
    typedef cef_event_flags_t EventFlags;

    virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefContextMenuParams> params,
                                     CefRefPtr<CefMenuModel> model)
    {
    }
    virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefContextMenuParams> params, int command_id,
                                      EventFlags event_flags)
    {
        return false;
    }
    virtual void OnContextMenuDismissed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    }
};
