#pragma once

// Drag and drop. The engine here asks nothing of this handler; its own behaviour applies.

#include "include/cef_base.h"

class CefDragHandler : public virtual CefBaseRefCounted
{
};
