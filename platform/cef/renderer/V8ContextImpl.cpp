/*
 * Connects a context object to the runtime's context stack. Enter() pushes it and Exit() pops it,
 * and the static CefV8Context functions read the top of that same stack. Successful entries must
 * be undone in reverse order.
 */
#include "renderer/V8ContextImpl.h"

#include "renderer/RendererRuntime.h"

#include "include/cef_browser.h"

namespace tevcef {

V8ContextImpl::V8ContextImpl(RendererRuntime *runtime, CefRefPtr<CefBrowser> browser,
                             CefRefPtr<CefFrame> frame)
    : m_runtime(runtime), m_browser(browser), m_frame(frame)
{
}

V8ContextImpl::~V8ContextImpl() = default;

CefRefPtr<CefBrowser> V8ContextImpl::GetBrowser()
{
    return m_browser;
}

CefRefPtr<CefFrame> V8ContextImpl::GetFrame()
{
    return m_frame;
}

bool V8ContextImpl::Enter()
{
    RendererRuntime *runtime = RendererRuntime::current();
    // m_runtime is only compared; calls go through current(), because a held context may outlive
    // its runtime.
    if (!m_valid || !runtime || runtime != m_runtime)
        return false;
    runtime->pushContext(this);
    return true;
}

bool V8ContextImpl::Exit()
{
    // Validity is not checked, so a context invalidated while entered can still be popped.
    RendererRuntime *runtime = RendererRuntime::current();
    return runtime && runtime == m_runtime && runtime->popContext(this);
}

} // namespace tevcef

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext()
{
    tevcef::RendererRuntime *runtime = tevcef::RendererRuntime::current();
    return runtime ? runtime->currentContext().get() : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext()
{
    return GetCurrentContext();
}

bool CefV8Context::InContext()
{
    return GetCurrentContext() != nullptr;
}
