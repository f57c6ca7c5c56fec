#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace tevtest {

// Runs the Qt event loop until pred() holds; false when it still does not after timeoutMs. Naps
// between rounds so that a wait leaves the processor to the other processes of the test.
template<class Pred> bool waitUntil(Pred pred, int timeoutMs = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Runs the Qt event loop for ms milliseconds.
inline void spinFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

} // namespace tevtest
