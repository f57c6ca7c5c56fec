/*
 * Keeps the living PBaseThread objects in a process-wide set guarded by a mutex, so that one post
 * routine can stop them at application teardown. The constructor adds an object, and the
 * destructor removes it before stopping it.
 */
#include "PBaseThread.h"

#include "PIpcPipeModule.h"

#include <QsLog.h>

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QWaitCondition>

namespace {

QMutex g_threadsMutex;
QSet<PBaseThread *> g_threads;

// Runs while the application object is destroyed, before the threads' objects could be.
void stopRunningThreads()
{
    // The lock covers only the copy: stop() blocks until a thread has ended, and constructors and
    // destructors need the same mutex meanwhile.
    QMutexLocker locker(&g_threadsMutex);
    const QSet<PBaseThread *> threads = g_threads;
    locker.unlock();
    for (PBaseThread *thread : threads)
        thread->stop();
}

void registerThread(PBaseThread *thread)
{
    // A static initialiser runs once, so the routine is added once however many threads are made.
    static const bool routineAdded = [] {
        qAddPostRoutine(stopRunningThreads);
        return true;
    }();
    Q_UNUSED(routineAdded);
    QMutexLocker locker(&g_threadsMutex);
    g_threads.insert(thread);
}

void unregisterThread(PBaseThread *thread)
{
    QMutexLocker locker(&g_threadsMutex);
    g_threads.remove(thread);
}

} // namespace

PBaseThread::PBaseThread(QWaitCondition *condition, QMutex *mutex, QObject *parent)
    : QThread(parent), condition(condition), mutex(mutex)
{
    registerThread(this);
}

PBaseThread::~PBaseThread()
{
    unregisterThread(this);
    stop();
    QLOG_ERROR() << "PBaseThread destroy";
}

void PBaseThread::stop()
{
    // A thread cannot wait for its own end, so a call from inside run() returns without quitting.
    if (currentThread() == this)
        return;
    quit();
    wait();
}

void PBaseThread::run()
{
    module = new PIpcPipeModule(nullptr);
    module->startModule();
    mutex->lock();
    condition->wakeAll();
    mutex->unlock();

    exec();

    module->onRequestQuit();
    delete module;
}
