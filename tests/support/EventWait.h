#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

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

// Runs a real event loop (as the program's own) until pred() holds, checked after every 1 ms
// timer round; false when it still does not after timeoutMs. The thread never sleeps outside
// the loop, so events (a page's synchronous request) are handled the moment they arrive.
template<class Pred> bool loopUntil(Pred pred, int timeoutMs = 15000)
{
    if (pred())
        return true;
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred())
            loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    check.start();
    deadline.start(timeoutMs);
    loop.exec();
    return pred();
}

// Runs a real event loop for ms milliseconds.
inline void loopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tevtest
