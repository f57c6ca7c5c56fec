/*
 * Carries a status code, status text, MIME type and headers behind plain setters and getters.
 * Nothing is validated or derived, so setting one field leaves the others as they were.
 */
#pragma once

// A response as the handler callbacks see it.

#include "include/cef_base.h"
#include "include/cef_string.h"

#include <map>

class CefResponse : public virtual CefBaseRefCounted
{
public:
    // A multimap because a header name may occur more than once; names that differ only in case
    // are separate keys.
    typedef std::multimap<CefString, CefString> HeaderMap;

    static CefRefPtr<CefResponse> Create();

    int GetStatus() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    CefString GetStatusText() const { return m_statusText; }
    void SetStatusText(const CefString &text) { m_statusText = text; }
    CefString GetMimeType() const { return m_mimeType; }
    void SetMimeType(const CefString &mimeType) { m_mimeType = mimeType; }
    void GetHeaderMap(HeaderMap &headerMap) const { headerMap = m_headers; }
    void SetHeaderMap(const HeaderMap &headerMap) { m_headers = headerMap; }

private:
    int m_status = 0;
    CefString m_statusText;
    CefString m_mimeType;
    HeaderMap m_headers;

    IMPLEMENT_REFCOUNTING(CefResponse);
};
