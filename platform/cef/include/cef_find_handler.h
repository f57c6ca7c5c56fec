#pragma once

// Find-in-page results. The engine here asks nothing of this handler; its own behaviour applies.

#include "include/cef_base.h"

class CefFindHandler : public virtual CefBaseRefCounted
{
};
