/*
 * Declares the context object that joins a browser and a frame and can be entered on the runtime's
 * stack; it starts valid and, once invalidated, stays so.
 */
#pragma once

// A frame document's JavaScript context as the renderer process sees it.

#include "include/cef_v8.h"

namespace tevcef {

class RendererRuntime;

class V8ContextImpl : public CefV8Context
{
public:
    V8ContextImpl(RendererRuntime *runtime, CefRefPtr<CefBrowser> browser,
                  CefRefPtr<CefFrame> frame);
    ~V8ContextImpl() override;
    void invalidate() { m_valid = false; }

    bool IsValid() override { return m_valid; }
    CefRefPtr<CefBrowser> GetBrowser() override;
    CefRefPtr<CefFrame> GetFrame() override;
    bool Enter() override;
    bool Exit() override;
    // Compares identity: two context objects for the same frame are different.
    bool IsSame(CefRefPtr<CefV8Context> that) override { return that.get() == this; }

private:
    // Not owned.
    RendererRuntime *m_runtime;
    CefRefPtr<CefBrowser> m_browser;
    CefRefPtr<CefFrame> m_frame;
    bool m_valid = true;
    IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

} // namespace tevcef
