#pragma once

// Shared definitions of the log producer library: result codes, the diagnostic printer and
// its level, the wall clock the library reads, and a fatal check.

#include <atomic>
#include <cstdint>

typedef int32_t log_producer_result;

inline constexpr log_producer_result LOG_PRODUCER_OK = 0;
inline constexpr log_producer_result LOG_PRODUCER_INVALID = 1;
inline constexpr log_producer_result LOG_PRODUCER_WRITE_ERROR = 2;
inline constexpr log_producer_result LOG_PRODUCER_DROP_ERROR = 3;
inline constexpr log_producer_result LOG_PRODUCER_SEND_NETWORK_ERROR = 4;
inline constexpr log_producer_result LOG_PRODUCER_SEND_QUOTA_ERROR = 5;
inline constexpr log_producer_result LOG_PRODUCER_SEND_UNAUTHORIZED = 6;
inline constexpr log_producer_result LOG_PRODUCER_SEND_SERVER_ERROR = 7;
inline constexpr log_producer_result LOG_PRODUCER_SEND_DISCARD_ERROR = 8;
inline constexpr log_producer_result LOG_PRODUCER_SEND_TIME_ERROR = 9;
inline constexpr log_producer_result LOG_PRODUCER_SEND_EXIT_BUFFERED = 10;

// Diagnostic levels.
inline constexpr int VEX_LOG_LEVEL_NONE = 0;
inline constexpr int VEX_LOG_LEVEL_OFF = 1;
inline constexpr int VEX_LOG_LEVEL_FATAL = 2;
inline constexpr int VEX_LOG_LEVEL_ERROR = 3;
inline constexpr int VEX_LOG_LEVEL_WARN = 4;
inline constexpr int VEX_LOG_LEVEL_INFO = 5;
inline constexpr int VEX_LOG_LEVEL_DEBUG = 6;
inline constexpr int VEX_LOG_LEVEL_TRACE = 7;
inline constexpr int VEX_LOG_LEVEL_ALL = 8;

// Reports of level L print only while vex_log_level_kru >= L (4, WARN, at start).
extern std::atomic<int> vex_log_level_kru;
void vex_log_set_level_kru(int level);

// Writes "[LEVEL] [file:line] message" plus an empty line to standard output, as one write;
// prefix and message are cut to 1019 characters.
void vex_log_format_kru(int level, const char *source_file, int line, const char *function,
                        const char *format, ...) __attribute__((format(printf, 5, 6)));

#define vex_log_report(level, ...)                                                                 \
    do {                                                                                           \
        if (vex_log_level_kru.load(std::memory_order_relaxed) >= (level))                          \
            vex_log_format_kru((level), __FILE__, __LINE__, __func__, __VA_ARGS__);                \
    } while (0)
#define vex_fatal_log(...) vex_log_report(VEX_LOG_LEVEL_FATAL, __VA_ARGS__)
#define vex_error_log(...) vex_log_report(VEX_LOG_LEVEL_ERROR, __VA_ARGS__)
#define vex_warn_log(...) vex_log_report(VEX_LOG_LEVEL_WARN, __VA_ARGS__)
#define vex_info_log(...) vex_log_report(VEX_LOG_LEVEL_INFO, __VA_ARGS__)
#define vex_debug_log(...) vex_log_report(VEX_LOG_LEVEL_DEBUG, __VA_ARGS__)

// Stops the process with the condition's text when it does not hold (also in release builds).
#define LOG_CHECK(cond)                                                                            \
    do {                                                                                           \
        if (!(cond))                                                                               \
            log_check_failed(#cond, __FILE__, __LINE__);                                           \
    } while (0)
// The same with the text to report given.
#define LOG_CHECK_TEXT(cond, text)                                                                 \
    do {                                                                                           \
        if (!(cond))                                                                               \
            log_check_failed((text), __FILE__, __LINE__);                                          \
    } while (0)
[[noreturn]] void log_check_failed(const char *condition, const char *file, int line);

// The wall clock of the library, seconds since 1970 (UTC). Tests may replace it; nullptr
// restores the system clock.
typedef int64_t (*log_clock_function)(void);
void log_set_clock(log_clock_function clock);
int64_t log_now_sec(void);

// One step of the sender's back-off sleep, 100 ms by default. Tests shorten it so back-offs
// pass quickly; the number of steps per back-off stays the same.
void log_set_backoff_step_us(int64_t microseconds);
int64_t log_backoff_step_us(void);
