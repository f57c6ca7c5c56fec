#pragma once

#include <QThread>

class PIpcPipeModule;
class QMutex;
class QWaitCondition;

// The companion channel's worker thread. run() makes the PIpcPipeModule (which thus lives in
// this thread), starts it, wakes the creator waiting on the condition under the mutex, and runs
// the thread's event loop. The creator locks the mutex before start() and waits on the
// condition, so the wake-up cannot be lost; afterwards it reads module.
//
// The thread stops in order: stop() (also called by the destructor and, for every thread still
// running, while the application object is being destroyed) quits the event loop and waits until
// run() has disconnected and deleted the module.
class PBaseThread : public QThread
{
    Q_OBJECT
public:
    PBaseThread(QWaitCondition *condition, QMutex *mutex, QObject *parent);
    ~PBaseThread() override;

    PIpcPipeModule *module = nullptr;

    void stop();

protected:
    void run() override;

private:
    QWaitCondition *condition;
    QMutex *mutex;
};
