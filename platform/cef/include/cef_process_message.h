#pragma once

// A named message with a list of values, sent between the browser process and a renderer process.

#include "include/cef_base.h"
#include "include/cef_string.h"
#include "include/cef_values.h"

class CefProcessMessage : public virtual CefBaseRefCounted
{
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString &name);

    virtual bool IsValid() = 0;
    // Messages handed to a receiver are read-only, their argument lists included.
    virtual bool IsReadOnly() = 0;
    // A writable deep copy.
    virtual CefRefPtr<CefProcessMessage> Copy() = 0;
    virtual CefString GetName() = 0;
    virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};
