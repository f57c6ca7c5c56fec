#pragma once

// Mutexes, conditions and timed waits of the log producer. Conditions wait on the monotonic
// clock, so a change of the wall clock neither stretches nor cuts a wait.

#include <pthread.h>

#include <cstdint>
#include <ctime>

typedef pthread_mutex_t *CRITICALSECTION;
typedef pthread_cond_t *COND;
#define INVALID_CRITSECT nullptr

// A failed allocation stops the process ("cs != INVALID_CRITSECT", "cond != INVALID_CRITSECT").
CRITICALSECTION CreateCriticalSection(void);
void ReleaseCriticalSection(CRITICALSECTION cs);
COND CreateCond(void);
void DeleteCond(COND cond);

inline void CS_ENTER(CRITICALSECTION cs)
{
    pthread_mutex_lock(cs);
}

inline void CS_LEAVE(CRITICALSECTION cs)
{
    pthread_mutex_unlock(cs);
}

inline void COND_SIGNAL(COND cond)
{
    pthread_cond_signal(cond);
}

inline void COND_SIGNAL_ALL(COND cond)
{
    pthread_cond_broadcast(cond);
}

// Absolute deadline `ms` after `now`: the sub-second part carries into the seconds once it
// reaches one second.
struct timespec log_cond_deadline(const struct timespec &now, int64_t ms);

// Waits on the condition (the mutex held by the caller) until signalled or until ms have
// passed on the monotonic clock. Returns 0 when signalled, ETIMEDOUT on time-out.
int COND_WAIT_TIME(COND cond, CRITICALSECTION cs, int64_t ms);

// Sleeps for the given time (restarting after signals).
void log_sleep_us(int64_t microseconds);
