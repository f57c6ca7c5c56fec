#pragma once

// Thread checks of the engine. With TEV_THREAD_CHECKS (on in every build but a release build of
// the programs) a check that fails prints the function and the thread it ran on and aborts.

#include "include/cef_task.h"

namespace tevcef {
// Aborts with a message naming function, the required thread and the current one unless the
// caller runs on threadId.
void requireThread(CefThreadId threadId, const char *threadName, const char *function);
} // namespace tevcef

#if defined(TEV_THREAD_CHECKS) && TEV_THREAD_CHECKS
#define CEF_REQUIRE_UI_THREAD() ::tevcef::requireThread(TID_UI, "TID_UI", __PRETTY_FUNCTION__)
#define CEF_REQUIRE_IO_THREAD() ::tevcef::requireThread(TID_IO, "TID_IO", __PRETTY_FUNCTION__)
#define CEF_REQUIRE_FILE_THREAD() \
    ::tevcef::requireThread(TID_FILE, "TID_FILE", __PRETTY_FUNCTION__)
#define CEF_REQUIRE_RENDERER_THREAD() \
    ::tevcef::requireThread(TID_RENDERER, "TID_RENDERER", __PRETTY_FUNCTION__)
#else
#define CEF_REQUIRE_UI_THREAD() ((void)0)
#define CEF_REQUIRE_IO_THREAD() ((void)0)
#define CEF_REQUIRE_FILE_THREAD() ((void)0)
#define CEF_REQUIRE_RENDERER_THREAD() ((void)0)
#endif
