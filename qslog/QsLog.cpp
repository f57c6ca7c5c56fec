#include "QsLog.h"

#include "QsLogDest.h"

#include <QDateTime>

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
    QMutexLocker lock(&d->mutex);
    for (const DestinationPtr &destination : qAsConst(d->destinations))
        destination->write(message, level);
}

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
    const QLatin1String levelText(LevelToText(level));
    const QString time = QDateTime::currentDateTime().toString(QLatin1String(fmtDateTime));
    QString line;
    line.reserve(levelText.size() + 1 + time.size() + 1 + buffer.size() + 2);
    line.append(levelText).append(QLatin1Char(' ')).append(time).append(QLatin1Char(' '));
    line.append(buffer).append(QLatin1String("\r\n"));
    Logger::instance().write(line, level);
}

} // namespace QsLogging
