#pragma once

#include "plog/Appender.h"
#include "plog/Record.h"
#include "plog/Severity.h"

#include <atomic>
#include <cassert>
#include <mutex>
#include <vector>

namespace plog {

template<int instanceId> class Logger;

namespace detail {

// Process-wide state of logger instance `instanceId`.
//  - `logger`: the registered logger, null when none exists.
//  - `gate`: what log statements test before they compose anything. Bits 0-7 hold the
//    registered logger's maximum severity plus one (0: no logger); the bits above count
//    replacements of the logger in progress (see SwapGuard).
//  - `mutex`: held by every record write and by every replacement, so a record never reaches
//    a logger or appender that is being destroyed.
template<int instanceId> struct Instance
{
    static inline std::atomic<Logger<instanceId> *> logger{ nullptr };
    static inline std::atomic<unsigned> gate{ 0 };
    static inline std::mutex mutex;
};

constexpr unsigned kGateSeverityMask = 0xffu;
constexpr unsigned kGateSwapUnit = 0x100u;

template<int instanceId> void setGateSeverity(unsigned admitted)
{
    std::atomic<unsigned> &gate = Instance<instanceId>::gate;
    unsigned current = gate.load();
    while (!gate.compare_exchange_weak(current, (current & ~kGateSeverityMask) | admitted)) { }
}

// True when a record of `severity` may be written now: the registered logger admits it, or the
// logger is being replaced (the record then waits for the new one instead of being dropped).
// Cheap enough to stand in front of every statement; the write itself checks again under the
// lock.
template<int instanceId> inline bool mayWrite(Severity severity)
{
    const unsigned gate = Instance<instanceId>::gate.load();
    return gate >= kGateSwapUnit || static_cast<unsigned>(severity) < (gate & kGateSeverityMask);
}

} // namespace detail

// The logger of instance `instanceId`. Constructing one registers it as the process-wide
// instance that plog::get() returns and record statements write to; destroying it unregisters
// it. Only one may exist per instance id. Replace a logger that other threads may be writing to
// only while holding a SwapGuard.
template<int instanceId> class Logger : public IAppender
{
public:
    explicit Logger(Severity maxSeverity = none) : m_maxSeverity(maxSeverity)
    {
        Logger *expected = nullptr;
        const bool first
            = detail::Instance<instanceId>::logger.compare_exchange_strong(expected, this);
        assert(first && "a plog logger of this instance id exists already");
        if (!first)
            detail::Instance<instanceId>::logger.store(this);
        detail::setGateSeverity<instanceId>(static_cast<unsigned>(maxSeverity) + 1);
    }

    ~Logger() override
    {
        Logger *self = this;
        if (detail::Instance<instanceId>::logger.compare_exchange_strong(self, nullptr))
            detail::setGateSeverity<instanceId>(0);
    }

    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Not synchronised with writers: add appenders before records flow, or under a SwapGuard.
    Logger &addAppender(IAppender *appender)
    {
        assert(appender != this);
        m_appenders.push_back(appender);
        return *this;
    }

    Severity getMaxSeverity() const { return m_maxSeverity.load(); }

    void setMaxSeverity(Severity severity)
    {
        m_maxSeverity.store(severity);
        if (detail::Instance<instanceId>::logger.load() == this)
            detail::setGateSeverity<instanceId>(static_cast<unsigned>(severity) + 1);
    }

    bool checkSeverity(Severity severity) const { return severity <= m_maxSeverity.load(); }

    // Hands the record to every appender, in the order they were added.
    void write(const Record &record) override
    {
        for (IAppender *appender : m_appenders)
            appender->write(record);
    }

    void operator+=(const Record &record) { write(record); }

private:
    std::atomic<Severity> m_maxSeverity;
    std::vector<IAppender *> m_appenders;
};

// The process-wide logger of instance `instanceId`, or null when none exists. The pointer is
// only safe to use while the logger cannot be replaced (under a SwapGuard, or where no one
// replaces it); to write, use writeRecord() or PLOG_RECORD.
template<int instanceId = 0> inline Logger<instanceId> *get()
{
    return detail::Instance<instanceId>::logger.load();
}

// Writes `record` to the process-wide logger of instance `instanceId` when one exists and admits
// its severity; returns whether it was written. Waits while the logger is being replaced.
template<int instanceId = 0> bool writeRecord(const Record &record)
{
    std::lock_guard<std::mutex> lock(detail::Instance<instanceId>::mutex);
    Logger<instanceId> *logger = detail::Instance<instanceId>::logger.load();
    if (!logger || !logger->checkSeverity(record.getSeverity()))
        return false;
    logger->write(record);
    return true;
}

// Held while the process-wide logger (and its appenders) of `instanceId` are destroyed and
// created anew. Record writes wait meanwhile, and statements that start meanwhile compose their
// record and wait too, so none is lost and none touches a destroyed object. Do not write records
// from the thread that holds it.
template<int instanceId = 0> class SwapGuard
{
public:
    SwapGuard()
    {
        detail::Instance<instanceId>::gate.fetch_add(detail::kGateSwapUnit);
        detail::Instance<instanceId>::mutex.lock();
    }
    ~SwapGuard()
    {
        detail::Instance<instanceId>::mutex.unlock();
        detail::Instance<instanceId>::gate.fetch_sub(detail::kGateSwapUnit);
    }
    SwapGuard(const SwapGuard &) = delete;
    SwapGuard &operator=(const SwapGuard &) = delete;
};

} // namespace plog
