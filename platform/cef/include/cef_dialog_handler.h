#pragma once

// File dialogs. The engine here asks nothing of this handler; its own behaviour applies.

#include "include/cef_base.h"

class CefDialogHandler : public virtual CefBaseRefCounted
{
};
