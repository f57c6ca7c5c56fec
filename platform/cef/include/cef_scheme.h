#pragma once

// Registration of custom URL schemes, offered to CefApp::OnRegisterCustomSchemes.

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefSchemeRegistrar
{
public:
    virtual ~CefSchemeRegistrar() = default;
    // Returns false when the scheme cannot be registered (already registered, or the engine
    // was prepared without it and the scheme table is closed).
    virtual bool AddCustomScheme(const CefString &scheme_name, bool is_standard, bool is_local,
                                 bool is_display_isolated, bool is_secure, bool is_cors_enabled,
                                 bool is_csp_bypassing)
        = 0;
};

template<class T> using CefRawPtr = T *;
