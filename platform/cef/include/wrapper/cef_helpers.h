#pragma once

// Thread assertions of the engine (debug builds only).

#include "include/cef_task.h"

#include <cassert>

#define CEF_REQUIRE_UI_THREAD() assert(CefCurrentlyOn(TID_UI))
#define CEF_REQUIRE_IO_THREAD() assert(CefCurrentlyOn(TID_IO))
#define CEF_REQUIRE_FILE_THREAD() assert(CefCurrentlyOn(TID_FILE))
#define CEF_REQUIRE_RENDERER_THREAD() assert(CefCurrentlyOn(TID_RENDERER))
