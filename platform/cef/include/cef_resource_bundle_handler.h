#pragma once

// Supplier of localized strings and resources to the engine. The engine here asks nothing of it.

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefResourceBundleHandler : public virtual CefBaseRefCounted
{
public:
    virtual bool GetLocalizedString(int string_id, CefString &string) { return false; }
};
