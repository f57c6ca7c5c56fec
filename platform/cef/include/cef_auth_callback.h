#pragma once

// Answer to an HTTP authentication challenge. Either call may come later and from any thread;
// the first answer counts. A callback released without an answer cancels the challenge.

#include "include/cef_base.h"
#include "include/cef_string.h"

class CefAuthCallback : public virtual CefBaseRefCounted
{
public:
    virtual void Continue(const CefString &username, const CefString &password) = 0;
    virtual void Cancel() = 0;
};
