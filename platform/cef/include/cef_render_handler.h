#pragma once

// Windowless rendering. The engine here asks nothing of this handler; its own behaviour applies.

#include "include/cef_base.h"

class CefRenderHandler : public virtual CefBaseRefCounted
{
};
