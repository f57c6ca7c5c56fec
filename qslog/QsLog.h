#pragma once

// The process-wide leveled logger and the log statements:
//
//     QLOG_INFO() << "loaded" << url << count;
//
// QLOG_TRACE(), QLOG_DEBUG(), QLOG_INFO(), QLOG_WARN(), QLOG_ERROR() and QLOG_FATAL() test the
// logger's minimum level first; when the statement is suppressed none of its items is
// evaluated. Otherwise the items go through a QDebug (one blank after each item, strings
// quoted), preceded by "[", the current thread id, "]" and "[file:line@function]", and the
// finished line reaches every destination on the calling thread.
//
// Built with TEV_CHILD_PROCESS=1 (the child program's variant of a dual library) the same
// statements go to the process-wide plog logger instead (QsLogPlog.h); the child program never
// creates one, so they write nothing and evaluate nothing.

#include "QsLogLevel.h"

#include <QByteArray>
#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>

namespace QsLogging {

class Destination;
typedef QSharedPointer<Destination> DestinationPtr;

// Private state of the Logger.
class LoggerImpl
{
public:
    LoggerImpl() { destinations.reserve(2); }

    QMutex mutex;
    std::atomic<int> level{ Info };
    QVector<DestinationPtr> destinations;
};

class Logger : public QObject
{
    Q_OBJECT
public:
    static Logger &instance()
    {
        static Logger logger;
        return logger;
    }

    ~Logger() override;

    // The level of a finished log line from its first five characters; Off (and
    // *success false) when it begins with none of the level texts.
    static Level levelFromLogMessage(const QString &logMessage, bool *success = nullptr);

    // Stored and read without the lock: set it during start-up, before other threads log.
    void setLoggingLevel(Level newLevel) { d->level.store(newLevel, std::memory_order_relaxed); }
    Level loggingLevel() const
    {
        return static_cast<Level>(d->level.load(std::memory_order_relaxed));
    }

    // Destinations receive every line in the order they were added; the same one added twice
    // receives it twice. `destination` must not be null.
    void addDestination(DestinationPtr destination);
    void removeDestination(const DestinationPtr &destination);
    bool hasDestinationOfType(const char *type) const;

    // Hands a finished line to every destination under the lock.
    void write(const QString &message, Level level);
    void enqueueWrite(const QString &message, Level level);
    void rotate();

    // One log statement: collects its text and writes the line when destroyed.
    class Helper
    {
    public:
        explicit Helper(Level logLevel) : level(logLevel), qtDebug(&buffer) { }
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;

        QDebug &debugStream() { return qtDebug; }

    private:
        void writeToLog();

        Level level;
        QString buffer;
        QDebug qtDebug;
    };

signals:
    void logRotated(QString fileName, uint lastRead, uint lastModified, bool isLast);

public slots:
    void onLogRotated(QString fileName, uint lastRead, uint lastModified, bool isLast);

private:
    Logger();
    Q_DISABLE_COPY(Logger)

    LoggerImpl *d;
};

// "[file:line@function]" in UTF-8.
inline QByteArray locationText(const char *file, int line, const char *function)
{
    return QStringLiteral("[%1:%2@%3]")
        .arg(QString::fromUtf8(file), QString::number(line), QString::fromUtf8(function))
        .toUtf8();
}

} // namespace QsLogging

// The location text of the statement, built once per statement site.
#define QSLOG_LOCATION_                                                                            \
    ([](const char *function) -> const char * {                                                    \
        static const QByteArray *const text                                                        \
            = new QByteArray(::QsLogging::locationText(__FILE__, __LINE__, function));             \
        return text->constData();                                                                  \
    }(__func__))

#if defined(TEV_CHILD_PROCESS) && TEV_CHILD_PROCESS
#include "QsLogPlog.h"
#define QSLOG_STATEMENT_(level)                                                                    \
    if (!::plog::detail::mayWrite<0>(::QsLogging::toPlogSeverity(level))) {                        \
    } else                                                                                         \
        ::QsLogging::PlogHelper(level).debugStream()                                               \
            << "[" << QThread::currentThreadId() << "]" << QSLOG_LOCATION_
#else
#define QSLOG_STATEMENT_(level)                                                                    \
    if (::QsLogging::Logger::instance().loggingLevel() > (level)) {                                \
    } else                                                                                         \
        ::QsLogging::Logger::Helper(level).debugStream()                                           \
            << "[" << QThread::currentThreadId() << "]" << QSLOG_LOCATION_
#endif

#define QLOG_TRACE() QSLOG_STATEMENT_(::QsLogging::Trace)
#define QLOG_DEBUG() QSLOG_STATEMENT_(::QsLogging::Debug)
#define QLOG_INFO() QSLOG_STATEMENT_(::QsLogging::Info)
#define QLOG_WARN() QSLOG_STATEMENT_(::QsLogging::Warn)
#define QLOG_ERROR() QSLOG_STATEMENT_(::QsLogging::Error)
#define QLOG_FATAL() QSLOG_STATEMENT_(::QsLogging::Fatal)
