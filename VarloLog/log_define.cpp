/*
 * Holds the library's process-wide settings (report level, clock, back-off step) as atomics, so
 * threads may read and change them without a lock, and prints its diagnostics. A report is
 * assembled in a stack buffer and handed to write, beside stdio; a failed check goes to stderr and
 * ends the process.
 */
#include "log_define.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

std::atomic<int> vex_log_level_kru{ VEX_LOG_LEVEL_WARN };

void vex_log_set_level_kru(int level)
{
    vex_log_level_kru.store(level);
}

static const char *vex_log_level_text(int level)
{
    switch (level) {
    case VEX_LOG_LEVEL_FATAL:
        return "FATAL";
    case VEX_LOG_LEVEL_ERROR:
        return "ERROR";
    case VEX_LOG_LEVEL_WARN:
        return "WARN";
    case VEX_LOG_LEVEL_INFO:
        return "INFO";
    case VEX_LOG_LEVEL_DEBUG:
        return "DEBUG";
    case VEX_LOG_LEVEL_TRACE:
        return "TRACE";
    default:
        return "NONE";
    }
}

static const char *vex_base_name(const char *path)
{
    if (path == nullptr)
        return "";
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void vex_log_format_kru(int level, const char *source_file, int line, const char *function,
                        const char *format, ...)
{
    static const int max_text = 1019;
    // The text, one line end and the empty line behind it.
    char buffer[max_text + 3];
    int used = snprintf(buffer, max_text + 1, "[%s] [%s:%d] ", vex_log_level_text(level),
                        vex_base_name(source_file), line);
    if (used < 0)
        return;
    // snprintf reports the length it wanted, not the length stored; without this cut the next call
    // would start past the text.
    if (used > max_text)
        used = max_text;
    va_list args;
    va_start(args, format);
    const int message
        = vsnprintf(buffer + used, static_cast<size_t>(max_text + 1 - used), format, args);
    va_end(args);
    if (message > 0)
        used += message;
    if (used > max_text)
        used = max_text;
    // The caller's own line ends are dropped first, so a report closes with one line end and one
    // empty line either way.
    while (used > 0 && buffer[used - 1] == '\n')
        --used;
    buffer[used++] = '\n';
    buffer[used++] = '\n';
    // write bypasses stdio's buffer, so text printed earlier is pushed out first to keep the
    // order.
    fflush(stdout);
    const char *out = buffer;
    size_t left = static_cast<size_t>(used);
    // write may take only part of the bytes; an error drops the rest of the report.
    while (left > 0) {
        const ssize_t n = write(STDOUT_FILENO, out, left);
        if (n <= 0)
            break;
        out += n;
        left -= static_cast<size_t>(n);
    }
}

void log_check_failed(const char *condition, const char *file, int line)
{
    fprintf(stderr, "%s:%d: Assertion `%s' failed.\n", vex_base_name(file), line, condition);
    abort();
}

static std::atomic<log_clock_function> g_log_clock{ nullptr };
static std::atomic<int64_t> g_backoff_step_us{ 100000 };

void log_set_clock(log_clock_function clock)
{
    g_log_clock.store(clock);
}

int64_t log_now_sec(void)
{
    const log_clock_function clock = g_log_clock.load();
    if (clock != nullptr)
        return clock();
    return static_cast<int64_t>(time(nullptr));
}

void log_set_backoff_step_us(int64_t microseconds)
{
    // Zero or less brings back the default of 100 ms.
    g_backoff_step_us.store(microseconds > 0 ? microseconds : 100000);
}

int64_t log_backoff_step_us(void)
{
    return g_backoff_step_us.load();
}
