/*
 * Sends work to one of two event loops: TID_UI and TID_RENDERER map to the QCoreApplication's
 * thread, and other ids share one worker thread started on first use. Closures are wrapped as
 * tasks, and tasks go through post(), which queues a functor on a QObject living on the target
 * thread. That thread must therefore be running its event loop for the work to execute.
 * CefCurrentlyOn applies the same mapping, and runOnUi and requireThread build on it.
 */
#include "common/UiThread.h"
#include "include/cef_closure_task.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_helpers.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// The one worker thread behind every thread id other than TID_UI / TID_RENDERER.
class Worker
{
public:
    static Worker &instance()
    {
        static Worker worker;
        return worker;
    }
    ~Worker()
    {
        // quit() ends the event loop and wait() lets a running task finish; deleting the context
        // earlier could destroy it while its thread still uses it. Work still queued at this point
        // may not run.
        m_thread.quit();
        m_thread.wait();
        delete m_context;
    }

    QObject *context() { return m_context; }
    QThread *thread() { return &m_thread; }

private:
    Worker()
    {
        m_thread.setObjectName(QStringLiteral("CefWorker"));
        m_context = new QObject;
        // Queued calls run in the thread their receiver lives in. The QThread object itself lives
        // in the thread that created it, so this separate object serves as the receiver. It has no
        // parent, because an object with a parent cannot be moved.
        m_context->moveToThread(&m_thread);
        m_thread.start();
    }

    QThread m_thread;
    QObject *m_context = nullptr;
};

bool isUiThreadId(CefThreadId id)
{
    return id == TID_UI || id == TID_RENDERER;
}

QObject *contextFor(CefThreadId id)
{
    if (isUiThreadId(id))
        return QCoreApplication::instance();
    return Worker::instance().context();
}

bool post(CefThreadId id, std::function<void()> f, int64_t delayMs)
{
    QObject *context = contextFor(id);
    // Null means a UI id was given while no QCoreApplication exists.
    if (!context)
        return false;
    if (delayMs <= 0) {
        // Queued even when the caller is already on the target thread; f then runs after control
        // returns to the event loop.
        return QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
    }
    // The timer is started from the target thread itself.
    const int ms = delayMs > INT32_MAX ? INT32_MAX : static_cast<int>(delayMs);
    // The delay starts when the target thread handles this call, so a busy thread lengthens it.
    return QMetaObject::invokeMethod(
        context, [context, ms, f = std::move(f)]() { QTimer::singleShot(ms, context, f); },
        Qt::QueuedConnection);
}

class ClosureTask : public CefTask
{
public:
    explicit ClosureTask(base::Closure closure) : m_closure(std::move(closure)) { }
    void Execute() override
    {
        if (m_closure)
            m_closure();
    }

private:
    base::Closure m_closure;
    IMPLEMENT_REFCOUNTING(ClosureTask);
};

} // namespace

bool CefCurrentlyOn(CefThreadId threadId)
{
    QThread *current = QThread::currentThread();
    if (isUiThreadId(threadId)) {
        QCoreApplication *app = QCoreApplication::instance();
        return app && app->thread() == current;
    }
    // Asking about a worker id starts the worker if it does not exist yet.
    return Worker::instance().thread() == current;
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task)
{
    return CefPostDelayedTask(threadId, task, 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delay_ms)
{
    if (!task)
        return false;
    // The captured CefRefPtr keeps the task alive until it has run.
    return post(
        threadId, [task]() { task->Execute(); }, delay_ms);
}

CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure &closure)
{
    return new ClosureTask(closure);
}

bool CefPostTask(CefThreadId threadId, const base::Closure &closure)
{
    return CefPostTask(threadId, CefCreateClosureTask(closure));
}

bool CefPostDelayedTask(CefThreadId threadId, const base::Closure &closure, int64_t delay_ms)
{
    return CefPostDelayedTask(threadId, CefCreateClosureTask(closure), delay_ms);
}

namespace tevcef {

void requireThread(CefThreadId threadId, const char *threadName, const char *function)
{
    if (CefCurrentlyOn(threadId))
        return;
    QThread *current = QThread::currentThread();
    const QByteArray name = current ? current->objectName().toLocal8Bit() : QByteArray();
    std::fprintf(stderr, "Thread check failed: %s must run on %s; it ran on thread \"%s\" (%p)\n",
                 function, threadName, name.isEmpty() ? "unnamed" : name.constData(),
                 static_cast<void *>(current));
    std::fflush(stderr);
    std::abort();
}

namespace internal {

void postToUi(std::function<void()> f)
{
    post(TID_UI, std::move(f), 0);
}

void runOnUi(std::function<void()> f)
{
    // On the UI thread f runs before this returns, ahead of closures still waiting in the queue.
    if (CefCurrentlyOn(TID_UI))
        f();
    else
        postToUi(std::move(f));
}

} // namespace internal
} // namespace tevcef
