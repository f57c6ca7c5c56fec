/*
 * Carries the address, method, referrer, headers and classification of one request. The engine
 * sets the main values in one call to Fill(), and handlers then read them through getters that
 * return copies. A new object is a writable GET for a main frame with an empty header map.
 */
#pragma once

// A request as the handler callbacks see it (read-only here).

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/internal/cef_types.h"

#include <map>

// Values run on by one from 0 to RT_PLUGIN_RESOURCE at 17, so an entry inserted in the middle
// renumbers those after it.
typedef enum {
    RT_MAIN_FRAME = 0,
    RT_SUB_FRAME,
    RT_STYLESHEET,
    RT_SCRIPT,
    RT_IMAGE,
    RT_FONT_RESOURCE,
    RT_SUB_RESOURCE,
    RT_OBJECT,
    RT_MEDIA,
    RT_WORKER,
    RT_SHARED_WORKER,
    RT_PREFETCH,
    RT_FAVICON,
    RT_XHR,
    RT_PING,
    RT_SERVICE_WORKER,
    RT_CSP_REPORT,
    RT_PLUGIN_RESOURCE,
} cef_resource_type_t;

class CefRequest : public virtual CefBaseRefCounted
{
public:
    // A multimap, so one header name can appear several times with different values.
    typedef std::multimap<CefString, CefString> HeaderMap;
    typedef cef_resource_type_t ResourceType;
    typedef cef_transition_type_t TransitionType;

    static CefRefPtr<CefRequest> Create();

    bool IsReadOnly() const { return m_readOnly; }
    CefString GetURL() const { return m_url; }
    void SetURL(const CefString &url);
    CefString GetMethod() const { return m_method; }
    void SetMethod(const CefString &method);
    CefString GetReferrerURL() const { return m_referrer; }
    // Replaces whatever the caller's map held; entries already in it are lost, not merged.
    void GetHeaderMap(HeaderMap &headerMap) const { headerMap = m_headers; }
    void SetHeaderMap(const HeaderMap &headerMap);
    ResourceType GetResourceType() const { return m_resourceType; }
    TransitionType GetTransitionType() const { return m_transitionType; }
    // Starts at 0, and Fill() has no parameter for it.
    uint64_t GetIdentifier() const { return m_identifier; }

    // Filled by the engine before the request reaches a handler.
    void Fill(const CefString &url, const CefString &method, const CefString &referrer,
              ResourceType type, TransitionType transition);
    // Sets the flag without looking at its present value, so it can lift the read-only state as
    // well as impose it.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }

private:
    CefString m_url;
    CefString m_method = CefString("GET");
    CefString m_referrer;
    HeaderMap m_headers;
    ResourceType m_resourceType = RT_MAIN_FRAME;
    TransitionType m_transitionType = TT_EXPLICIT;
    uint64_t m_identifier = 0;
    bool m_readOnly = false;

    IMPLEMENT_REFCOUNTING(CefRequest);
};
