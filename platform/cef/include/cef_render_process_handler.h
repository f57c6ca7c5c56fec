#pragma once

// Callbacks of the renderer side. Declared here so CefApp can name it; the renderer side of the
// layer gives it its callbacks.

#include "include/cef_base.h"

class CefRenderProcessHandler : public virtual CefBaseRefCounted
{
};
