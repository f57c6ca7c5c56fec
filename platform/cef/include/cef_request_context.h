#pragma once

// Request contexts. Every browser here shares the one global context (the engine's profile), so
// the CreateBrowser argument is accepted and not used.

#include "include/cef_base.h"

class CefRequestContext : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefRequestContext> GetGlobalContext();
    virtual bool IsGlobal() { return true; }
};
