#pragma once

// The bridge from log levels to plog severities, and the statement form the child program's
// build uses (see QsLog.h): there the statements compose the same text but hand it to the
// process-wide plog logger instead of the Logger.

#include "QsLogLevel.h"

#include <plog/Logger.h>
#include <plog/Record.h>

#include <QDebug>
#include <QString>

namespace QsLogging {

constexpr plog::Severity toPlogSeverity(Level level)
{
    switch (level) {
    case Trace:
        return plog::verbose;
    case Debug:
        return plog::debug;
    case Info:
        return plog::info;
    case Warn:
        return plog::warning;
    case Error:
        return plog::error;
    case Fatal:
        return plog::fatal;
    default:
        return plog::error;
    }
}

// One statement routed to plog: the composed text becomes the record's message.
class PlogHelper
{
public:
    explicit PlogHelper(Level level) : level(level), qtDebug(&buffer) { }
    ~PlogHelper()
    {
        plog::Record record(toPlogSeverity(level));
        record << buffer;
        plog::writeRecord<0>(record);
    }
    PlogHelper(const PlogHelper &) = delete;
    PlogHelper &operator=(const PlogHelper &) = delete;

    QDebug &debugStream() { return qtDebug; }

private:
    Level level;
    QString buffer;
    QDebug qtDebug;
};

} // namespace QsLogging
