#pragma once

#include <QObject>

// Stopwatch of the main program's start-up, on the wall clock (milliseconds since
// 1970-01-01 UTC). Main thread only.
class PStartupTimeConsume : public QObject
{
    Q_OBJECT
public:
    explicit PStartupTimeConsume(QObject *parent = nullptr);

    static PStartupTimeConsume *instance();

    // (Re)starts the clock.
    void start();
    // Milliseconds since start(); since the epoch when start() never ran.
    qint64 getTimeConsume();
    // Keeps getTimeConsume() the first time; later calls do nothing.
    void setStartupTime();
    // The kept value; 0 until setStartupTime() ran.
    qint64 getStartupTime() const;

private:
    qint64 startTime = 0;
    qint64 startupTime = 0;
    bool startupTimeSet = false;
};
