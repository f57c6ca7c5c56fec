#pragma once

// The two sides of a process message.
typedef enum {
    PID_BROWSER = 0,
    PID_RENDERER,
} cef_process_id_t;
typedef cef_process_id_t CefProcessId;
