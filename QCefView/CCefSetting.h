#pragma once

#include "include/cef_string.h"

// The engine settings that depend on the machine: the engine locale and the cache folder.
// Worked out once per process by initializeInstance().
class CCefSetting
{
public:
    // Builds the one instance on the first call (fills locale and cache_directory_path);
    // does nothing afterwards.
    static void initializeInstance();

    static CefString browser_sub_process_path;
    static CefString user_agent;
    // Shared data folder (native separators), the directory separator, then "CEF".
    static CefString cache_directory_path;
    // "zh-CN" when the system language is Chinese, otherwise empty.
    static CefString locale;

private:
    CCefSetting();
};
