// The engine's thread checks are live in test builds: a browser client callback reached from a
// thread other than the UI thread aborts, naming the callback and the thread.
#include "QCefViewBrowserHandler.h"

#include "include/wrapper/cef_helpers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

void titleChangeFromWorker()
{
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    std::thread worker([&] {
        QThread::currentThread()->setObjectName(QStringLiteral("PageWorker"));
        handler->OnTitleChange(nullptr, CefString(std::string("Stock")));
    });
    worker.join();
}

TEST(ThreadCheckDeathTest, CallbackOnAWorkerThreadAbortsNamingItAndTheThread)
{
#if !defined(TEV_THREAD_CHECKS) || !TEV_THREAD_CHECKS
    GTEST_SKIP() << "thread checks are off in this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(titleChangeFromWorker(),
                 "Thread check failed: .*OnTitleChange.* must run on TID_UI; it ran on thread "
                 "\"PageWorker\"");
}

TEST(ThreadCheck, CallbackOnTheUiThreadPasses)
{
    CefRefPtr<QCefViewBrowserHandler> handler = new QCefViewBrowserHandler(nullptr);
    handler->OnTitleChange(nullptr, CefString(std::string("Stock")));
    EXPECT_TRUE(CefCurrentlyOn(TID_UI));
}

} // namespace
