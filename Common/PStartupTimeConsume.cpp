/*
 * Measures wall-clock milliseconds from a stored start stamp and freezes the first measurement as
 * the start-up time. start() has to run before setStartupTime(), because restarting the clock does
 * not change the frozen value.
 */
#include "PStartupTimeConsume.h"

#include "QsLog.h"

#include <QDateTime>

PStartupTimeConsume::PStartupTimeConsume(QObject *parent) : QObject(parent) { }

PStartupTimeConsume *PStartupTimeConsume::instance()
{
    static PStartupTimeConsume _instance;
    return &_instance;
}

void PStartupTimeConsume::start()
{
    startTime = QDateTime::currentMSecsSinceEpoch();
    QLOG_TRACE() << "time_Start:" << startTime;
}

qint64 PStartupTimeConsume::getTimeConsume()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QLOG_TRACE() << "time_Start:" << startTime;
    QLOG_TRACE() << "time_End:" << now;
    return now - startTime;
}

void PStartupTimeConsume::setStartupTime()
{
    // Started at 1000, calls at 1500 and 4000 leave 500.
    if (startupTimeSet)
        return;
    startupTime = getTimeConsume();
    startupTimeSet = true;
}

qint64 PStartupTimeConsume::getStartupTime() const
{
    return startupTimeSet ? startupTime : 0;
}
