#pragma once

// Tasks and the engine's named threads.
//
// TID_UI (and TID_RENDERER) is the Qt main thread: tasks are queued on the Qt event loop. Every
// other thread id names the layer's one worker thread. A posted task stays referenced until it
// has run; tasks that cannot run any more (no Qt application) are released unrun.

#include "include/cef_base.h"
#include "include/internal/cef_types.h"

#include <cstdint>

class CefTask : public virtual CefBaseRefCounted
{
public:
    virtual void Execute() = 0;
};

bool CefCurrentlyOn(CefThreadId threadId);
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms);
