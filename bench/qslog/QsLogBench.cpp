// Lines per second through the log statement into the rotating log file (3 MiB files), and
// the same line text through spdlog's synchronous rotating file sink; plus the cost of a
// statement below the minimum level. Files go to a temporary folder that is removed at the end.
#include "QsLog.h"
#include "QsLogDest.h"

#include <benchmark/benchmark.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

constexpr qint64 kMaxFileSize = 3 * 1024 * 1024;
std::shared_ptr<spdlog::logger> g_spdlog;
std::shared_ptr<spdlog::logger> g_spdlogFlushing;

void BM_QsLogStatementToFile(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
        QLOG_INFO() << "benchmark line" << ++i;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QsLogStatementToFile)->Threads(1)->Threads(4)->UseRealTime();

// The same text: "INFO  <time> [ <thread> ] [<file>:<line>@<function>] benchmark line <i> \r\n".
void spdlogLines(benchmark::State &state, spdlog::logger &logger)
{
    static const std::string location
        = QsLogging::locationText(__FILE__, __LINE__, __func__).toStdString();
    const void *thread = QThread::currentThreadId();
    int i = 0;
    for (auto _ : state)
        logger.info("[ {} ] {} benchmark line {} ", thread, location, ++i);
    state.SetItemsProcessed(state.iterations());
}

void BM_SpdlogRotatingFile(benchmark::State &state)
{
    spdlogLines(state, *g_spdlog);
}
BENCHMARK(BM_SpdlogRotatingFile)->Threads(1)->Threads(4)->UseRealTime();

// spdlog writing each line through to the file as it is logged, as the log file does.
void BM_SpdlogRotatingFileFlushEachLine(benchmark::State &state)
{
    spdlogLines(state, *g_spdlogFlushing);
}
BENCHMARK(BM_SpdlogRotatingFileFlushEachLine)->Threads(1)->Threads(4)->UseRealTime();

int g_never = 0;
int expensive()
{
    return ++g_never;
}

void BM_QsLogSuppressedStatement(benchmark::State &state)
{
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Error);
    for (auto _ : state)
        QLOG_DEBUG() << "never written" << expensive();
    QsLogging::Logger::instance().setLoggingLevel(QsLogging::Info);
    if (g_never != 0)
        state.SkipWithError("suppressed items were evaluated");
}
BENCHMARK(BM_QsLogSuppressedStatement);

std::shared_ptr<spdlog::logger> makeSpdlog(const std::string &name, const QString &folder)
{
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
        QDir(folder).filePath(QString::fromStdString(name + ".log")).toStdString(), kMaxFileSize,
        30);
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "INFO  %Y-%m-%d %H:%M:%S.%e %v", spdlog::pattern_time_type::local, "\r\n"));
    logger->set_level(spdlog::level::trace);
    return logger;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path()));
    QCoreApplication app(argc, argv);

    QsLogging::Logger &logger = QsLogging::Logger::instance();
    logger.setLoggingLevel(QsLogging::Info);
    logger.addDestination(QsLogging::DestinationFactory::MakeFileDestination(
        folder.path() + QStringLiteral("/Tev_Bench"), QsLogging::RotateBySize,
        QsLogging::MaxSizeBytes(kMaxFileSize), QsLogging::MaxOldLogCount(30)));
    g_spdlog = makeSpdlog("spdlog", folder.path());
    g_spdlogFlushing = makeSpdlog("spdlog-flushing", folder.path());
    g_spdlogFlushing->flush_on(spdlog::level::trace);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_spdlog.reset();
    g_spdlogFlushing.reset();
    return 0;
}
