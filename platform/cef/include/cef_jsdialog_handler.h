#pragma once

// JavaScript dialogs. The engine here asks nothing of this handler; its own behaviour applies.

#include "include/cef_base.h"

class CefJSDialogHandler : public virtual CefBaseRefCounted
{
};
