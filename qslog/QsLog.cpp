/*
 * Turns a finished log statement into one line and hands it to the registered destinations. The
 * Helper's destructor assembles level, local time and streamed text, then calls Logger::write(),
 * which passes the line to each destination in turn on the calling thread. One mutex guards the
 * destination list and stays held during those calls, so lines from different threads reach the
 * destinations one at a time and in the same order. The minimum level is tested by the statement
 * macros, so a direct write() bypasses it.
 */
#include "QsLog.h"

#include "QsLogDest.h"

#include <cstdio>
#include <ctime>

namespace QsLogging {

const char *LevelToText(Level level)
{
    switch (level) {
    case Trace:
        return TraceString;
    case Debug:
        return DebugString;
    case Info:
        return InfoString;
    case Warn:
        return WarnString;
    case Error:
        return ErrorString;
    case Fatal:
        return FatalString;
    case Off:
        return "";
    }
    Q_ASSERT_X(false, "LevelToText", "log level out of range");
    return "";
}

namespace {

// Appends the local time now as fmtDateTime gives it. The date and time of day are worked out
// once a second per thread; the system time-zone lookup is too slow for every line.
void appendLocalTime(QString &line)
{
    struct Cache
    {
        time_t second = -1;
        char text[40] = {};
    };
    // Each thread has its own copy, so reading and refreshing it needs no lock.
    thread_local Cache cache;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != cache.second) {
        // localtime_r is not required to read the time zone setting itself, so tzset runs first to
        // pick up a change.
        tzset();
        tm local;
        localtime_r(&now.tv_sec, &local);
        std::snprintf(cache.text, sizeof cache.text, "%04d-%02d-%02d %02d:%02d:%02d",
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                      local.tm_min, local.tm_sec);
        cache.second = now.tv_sec;
    }
    // Truncated, not rounded: 47,999,999 ns gives 47, written as ".047". The array below has no
    // terminating null, hence the explicit length 4.
    const int ms = static_cast<int>(now.tv_nsec / 1000000);
    const char fraction[]
        = { '.', char('0' + ms / 100), char('0' + ms / 10 % 10), char('0' + ms % 10) };
    line.append(QLatin1String(cache.text)).append(QLatin1String(fraction, 4));
}

} // namespace

Logger::Logger() : d(new LoggerImpl) { }

Logger::~Logger()
{
    delete d;
}

void Logger::addDestination(DestinationPtr destination)
{
    Q_ASSERT(destination.data());
    QMutexLocker lock(&d->mutex);
    d->destinations.push_back(destination);
}

// Compares by object address and removes only the first match, so a destination added twice stays
// registered once.
void Logger::removeDestination(const DestinationPtr &destination)
{
    QMutexLocker lock(&d->mutex);
    for (int i = 0; i < d->destinations.size(); ++i) {
        if (d->destinations.at(i).data() == destination.data()) {
            d->destinations.remove(i);
            return;
        }
    }
}

bool Logger::hasDestinationOfType(const char *type) const
{
    const QString wanted = QString::fromLatin1(type);
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations)) {
        if (destination->type() == wanted)
            return true;
    }
    return false;
}

void Logger::write(const QString &message, Level level)
{
    // A QMutex is not recursive by default, so a destination that logs from its own write() would
    // block here forever.
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations))
        destination->write(message, level);
}

// Runs on the calling thread and returns after the destinations have been called; nothing is
// queued.
void Logger::enqueueWrite(const QString &message, Level level)
{
    write(message, level);
}

void Logger::rotate()
{
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations))
        destination->rotate();
}

Level Logger::levelFromLogMessage(const QString &logMessage, bool *success)
{
    if (success)
        *success = true;
    static const struct
    {
        const char *text;
        Level level;
    } prefixes[] = { { TraceString, Trace }, { DebugString, Debug }, { InfoString, Info },
                     { WarnString, Warn },   { ErrorString, Error }, { FatalString, Fatal } };
    for (const auto &prefix : prefixes) {
        if (logMessage.startsWith(QLatin1String(prefix.text)))
            return prefix.level;
    }
    if (success)
        *success = false;
    return Off;
}

void Logger::onLogRotated(QString fileName, uint lastRead, uint lastModified, bool isLast)
{
    emit logRotated(fileName, lastRead, lastModified, isLast);
}

Logger::Helper::~Helper()
{
    writeToLog();
}

void Logger::Helper::writeToLog()
{
    Q_ASSERT_X(level >= Trace && level <= Off, "Logger::Helper", "log level out of range");
    // "%1 %2 %3\r\n" with the level text, the time and the buffer; place markers inside the
    // buffer stay as they are.
    const QLatin1String levelText(LevelToText(level));
    QString line;
    // 23 is the length of the time: 19 characters up to the seconds, then 4 for the point and
    // milliseconds. Each 1 is a blank and the 2 is the line ending.
    line.reserve(levelText.size() + 1 + 23 + 1 + buffer.size() + 2);
    line.append(levelText).append(QLatin1Char(' '));
    appendLocalTime(line);
    line.append(QLatin1Char(' ')).append(buffer).append(QLatin1String("\r\n"));
    Logger::instance().write(line, level);
}

} // namespace QsLogging
