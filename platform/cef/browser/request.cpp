/*
 * Creates requests, responses and the shared request context. A request's setters silently do
 * nothing once it is read-only.
 */
#include "include/cef_request.h"
#include "include/cef_request_context.h"
#include "include/cef_response.h"

#include <atomic>

// Requests and responses.

namespace {
std::atomic<uint64_t> g_nextRequestId{ 1 };
}

CefRefPtr<CefRequest> CefRequest::Create()
{
    return new CefRequest;
}

void CefRequest::SetURL(const CefString &url)
{
    if (!m_readOnly)
        m_url = url;
}

void CefRequest::SetMethod(const CefString &method)
{
    if (!m_readOnly)
        m_method = method;
}

void CefRequest::SetHeaderMap(const HeaderMap &headerMap)
{
    if (!m_readOnly)
        m_headers = headerMap;
}

// Writes the fields without looking at m_readOnly. Each call takes a new identifier from the
// atomic counter, so filling the same request again changes its identity.
void CefRequest::Fill(const CefString &url, const CefString &method, const CefString &referrer,
                      ResourceType type, TransitionType transition)
{
    m_url = url;
    m_method = method;
    m_referrer = referrer;
    m_resourceType = type;
    m_transitionType = transition;
    m_identifier = g_nextRequestId++;
}

CefRefPtr<CefResponse> CefResponse::Create()
{
    return new CefResponse;
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext()
{
    class GlobalContext : public CefRequestContext
    {
        IMPLEMENT_REFCOUNTING(GlobalContext);
    };
    // Built on the first call; the static reference keeps it alive afterwards.
    static CefRefPtr<CefRequestContext> global = new GlobalContext;
    return global;
}
