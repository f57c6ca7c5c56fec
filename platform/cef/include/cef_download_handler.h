#pragma once

// Downloads: where they go and how they progress. Without a download handler, or when the
// before-download callback is released unanswered, the download is cancelled.

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_download_item.h"

class CefBeforeDownloadCallback : public virtual CefBaseRefCounted
{
public:
    // download_path: a full path, or a file name (placed in the user's download folder), or
    // empty (the suggested name there). show_dialog: the user confirms or changes the path in a
    // save dialog first (see tevcef::setSaveFileDialog); cancelling it cancels the download.
    // May be called during OnBeforeDownload or later, from any thread.
    virtual void Continue(const CefString &download_path, bool show_dialog) = 0;
};

class CefDownloadItemCallback : public virtual CefBaseRefCounted
{
public:
    virtual void Cancel() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

class CefDownloadHandler : public virtual CefBaseRefCounted
{
public:
    virtual void
    OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                     const CefString &suggested_name, CefRefPtr<CefBeforeDownloadCallback> callback)
        = 0;
    virtual void OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                   CefRefPtr<CefDownloadItem> download_item,
                                   CefRefPtr<CefDownloadItemCallback> callback)
    {
    }
};
