#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tevtest {

// Runs the Qt event loop until pred() holds; false when timeoutMs passed first.
template<class Pred> bool waitUntil(Pred pred, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the Qt event loop for ms milliseconds.
inline void spinFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

} // namespace tevtest
