/*
 * Wraps heap-allocated pthread mutexes and conditions and the waits on them. CreateCond and
 * COND_WAIT_TIME belong together: both use the monotonic clock, and a deadline taken from another
 * clock would end the wait at the wrong moment.
 */
#include "log_multi_thread.h"

#include "log_define.h"

#include <cerrno>
#include <cstdlib>

CRITICALSECTION CreateCriticalSection(void)
{
    CRITICALSECTION cs = static_cast<CRITICALSECTION>(malloc(sizeof(pthread_mutex_t)));
    LOG_CHECK(cs != INVALID_CRITSECT);
    pthread_mutex_init(cs, nullptr);
    return cs;
}

void ReleaseCriticalSection(CRITICALSECTION cs)
{
    if (cs == nullptr)
        return;
    pthread_mutex_destroy(cs);
    free(cs);
}

COND CreateCond(void)
{
    COND cond = static_cast<COND>(malloc(sizeof(pthread_cond_t)));
    LOG_CHECK(cond != INVALID_CRITSECT);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return cond;
}

void DeleteCond(COND cond)
{
    if (cond == nullptr)
        return;
    pthread_cond_destroy(cond);
    free(cond);
}

// Both nanosecond parts are below one second, so a single carry is enough: 10.9 s plus 1250 ms
// gives 11 s and 1150000000 ns, which becomes 12.15 s. A negative ms counts as 0.
struct timespec log_cond_deadline(const struct timespec &now, int64_t ms)
{
    if (ms < 0)
        ms = 0;
    struct timespec deadline;
    int64_t nsec = static_cast<int64_t>(now.tv_nsec) + (ms % 1000) * 1000000;
    int64_t sec = static_cast<int64_t>(now.tv_sec) + ms / 1000;
    if (nsec >= 1000000000) {
        nsec -= 1000000000;
        sec += 1;
    }
    deadline.tv_sec = static_cast<time_t>(sec);
    deadline.tv_nsec = static_cast<long>(nsec);
    return deadline;
}

int COND_WAIT_TIME(COND cond, CRITICALSECTION cs, int64_t ms)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const struct timespec deadline = log_cond_deadline(now, ms);
    return pthread_cond_timedwait(cond, cs, &deadline);
}

void log_sleep_us(int64_t microseconds)
{
    if (microseconds <= 0)
        return;
    struct timespec req;
    req.tv_sec = static_cast<time_t>(microseconds / 1000000);
    req.tv_nsec = static_cast<long>((microseconds % 1000000) * 1000);
    // nanosleep stores the time left in req, so a restart sleeps only the rest; other errors end
    // the loop.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) { }
}
