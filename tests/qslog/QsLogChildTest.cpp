// Built with TEV_CHILD_PROCESS=1 and without the Logger: the statements go to plog.
#include "QsLog.h"

#include "LogTestUtil.h"

#include <plog/Logger.h>

#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using logtest::CaptureAppender;

// Counts operands that really ran, which tells a skipped statement from one whose output was
// merely dropped.
int g_evaluated = 0;
int evaluated()
{
    return ++g_evaluated;
}

void logEveryLevel()
{
    QLOG_TRACE() << evaluated();
    QLOG_DEBUG() << evaluated();
    QLOG_INFO() << evaluated();
    QLOG_WARN() << evaluated();
    QLOG_ERROR() << evaluated();
    QLOG_FATAL() << evaluated();
}

} // namespace

TEST(QsLogChildProcess, StatementsWithoutPlogLoggerWriteAndEvaluateNothing)
{
    // Holds only while no plog::Logger<0> is alive, because constructing one registers the
    // instance that get<0>() returns.
    ASSERT_EQ(plog::get<0>(), nullptr);
    g_evaluated = 0;
    logEveryLevel();
    EXPECT_EQ(g_evaluated, 0);
}

TEST(QsLogChildProcess, StatementsReachAPlogLoggerWithMappedSeverity)
{
    CaptureAppender capture;
    plog::Logger<0> logger(plog::verbose);
    // The logger keeps just the pointer, so capture is declared first and outlives it.
    logger.addAppender(&capture);
    g_evaluated = 0;
    logEveryLevel();
    EXPECT_EQ(g_evaluated, 6);
    const std::vector<plog::Severity> expected{ plog::verbose, plog::debug, plog::info,
                                                plog::warning, plog::error, plog::fatal };
    EXPECT_EQ(capture.severities, expected);

    capture.messages.clear();
    // clang-format off
    QLOG_INFO() << "text" << QStringLiteral("q"); const int line = __LINE__;
    // clang-format on
    QString thread;
    QDebug(&thread).nospace() << QThread::currentThreadId();
    // The line number matches because __LINE__ is read on the statement's own line. TestBody is
    // the method gtest generates for a test, and QDebug quotes the QString and puts a space after
    // each item.
    const std::string expectedText = "[ " + thread.toStdString() + " ] [" + __FILE__ + ":"
        + std::to_string(line) + "@TestBody] text \"q\" ";
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], expectedText);

    // Warning, error and fatal still pass, so three of the six operands run.
    logger.setMaxSeverity(plog::warning);
    g_evaluated = 0;
    logEveryLevel();
    EXPECT_EQ(g_evaluated, 3);
}
