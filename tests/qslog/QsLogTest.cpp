/*
 * Sends log statements and direct writes through the Logger singleton and checks which lines reach
 * the destinations, in what form and in what order. The fixture registers a destination that calls
 * a plain function, which stores each line in globals for the test to inspect. Since the singleton
 * and those globals outlive a test, the fixture empties the globals before each one and takes its
 * destination out afterwards. Other tests call the level parsing and level texts directly, or use
 * a destination without registering it, including one that delivers through a queued Qt slot.
 */
#include "QsLog.h"
#include "QsLogDest.h"
#include "QsLogDestFunctor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace QsLogging;

namespace {

// The destinations here are given plain functions, which cannot carry test state, so what they
// receive lands in these globals.
std::vector<std::pair<QString, Level>> g_lines;
std::vector<QString> g_order;

void captureLine(const QString &message, Level level)
{
    g_lines.emplace_back(message, level);
}
void firstInOrder(const QString &message, Level)
{
    g_order.push_back(QStringLiteral("first: ") + message);
}
void secondInOrder(const QString &message, Level)
{
    g_order.push_back(QStringLiteral("second: ") + message);
}

// Adds one capturing destination to the Logger for the test and takes it away afterwards.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lines.clear();
        g_order.clear();
        capture = DestinationFactory::MakeFunctorDestination(&captureLine);
        Logger::instance().addDestination(capture);
        // The lowest level lets every statement through; tests about filtering set their own
        // minimum.
        Logger::instance().setLoggingLevel(Trace);
    }
    void TearDown() override
    {
        // The Logger lives on after the test. A destination left behind would store each line of
        // the next test a second time and break the checks on g_lines.size().
        Logger::instance().removeDestination(capture);
        Logger::instance().setLoggingLevel(Info);
    }
    DestinationPtr capture;
};

int g_evaluated = 0;
int evaluated()
{
    return ++g_evaluated;
}

// Each level has its own macro, so a level held in a variable has to be mapped to a statement
// here. Off is a threshold only and has no statement, so it logs nothing.
void logAt(Level level)
{
    switch (level) {
    case Trace:
        QLOG_TRACE() << evaluated();
        break;
    case Debug:
        QLOG_DEBUG() << evaluated();
        break;
    case Info:
        QLOG_INFO() << evaluated();
        break;
    case Warn:
        QLOG_WARN() << evaluated();
        break;
    case Error:
        QLOG_ERROR() << evaluated();
        break;
    case Fatal:
        QLOG_FATAL() << evaluated();
        break;
    case Off:
        break;
    }
}

// Formats the id through QDebug, as the text of a thread id differs between platforms and runs and
// cannot be written down as a constant.
QString threadIdText()
{
    QString text;
    QDebug(&text).nospace() << QThread::currentThreadId();
    return text;
}

// Matches 23 characters, from the year to the milliseconds. The outer brackets inside the raw
// string form a capture group.
const char *const kTimePattern = R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}))";

} // namespace

TEST_F(LoggerTest, StatementsBelowTheMinimumLevelAreSkippedWithoutEvaluatingItems)
{
    const Level statements[] = { Trace, Debug, Info, Warn, Error, Fatal };
    for (Level minimum : { Trace, Debug, Info, Warn, Error, Fatal, Off }) {
        Logger::instance().setLoggingLevel(minimum);
        EXPECT_EQ(Logger::instance().loggingLevel(), minimum);
        for (Level level : statements) {
            g_lines.clear();
            g_evaluated = 0;
            logAt(level);
            // Relies on the levels rising from Trace to Off. With a minimum of Warn, the Warn,
            // Error and Fatal statements are written and the other three are not; with Off none
            // is.
            const bool written = minimum <= level;
            // A skipped statement must not run its operands either, so the counter stays at 0 and
            // costly items cost nothing when their level is off.
            EXPECT_EQ(g_evaluated, written ? 1 : 0) << "minimum " << minimum << " level " << level;
            ASSERT_EQ(g_lines.size(), written ? 1u : 0u)
                << "minimum " << minimum << " level " << level;
            if (written) {
                EXPECT_EQ(g_lines[0].second, level);
                EXPECT_TRUE(g_lines[0].first.startsWith(QLatin1String(LevelToText(level))));
            }
        }
    }
}

TEST_F(LoggerTest, LineHasLevelTimeThreadLocationAndItems)
{
    // clang-format off
    QLOG_WARN() << "value %1 kept" << QStringLiteral("say \"hi\"") << 42; const int line = __LINE__;
    // clang-format on
    QLOG_ERROR() << "error";
    ASSERT_EQ(g_lines.size(), 2u);

    // The multi-argument arg() fills all places in one pass, so the "%1" put in for %5 stays as it
    // is and the pattern expects it literally. That shows the logger leaves placeholder-like text
    // in a message alone. The path and thread id are escaped because they may hold characters
    // special to a regular expression.
    const QString pattern
        = QStringLiteral(R"(^WARN  %1 \[ %2 \] \[%3:%4@TestBody\] )"
                         R"(value %5 kept "say \\"hi\\"" 42 \r\n$)")
              .arg(QLatin1String(kTimePattern), QRegularExpression::escape(threadIdText()),
                   QRegularExpression::escape(QString::fromUtf8(__FILE__)), QString::number(line),
                   QStringLiteral("%1"));
    const QString warnLine = g_lines[0].first;
    EXPECT_TRUE(QRegularExpression(pattern).match(warnLine).hasMatch()) << warnLine.toStdString();
    EXPECT_EQ(g_lines[0].second, Warn);

    // The time column lines up whatever the level.
    const QRegularExpression time{ QLatin1String(kTimePattern) };
    // Five characters of level text and one space come before the time, so it starts at index 6
    // for both WARN and ERROR.
    EXPECT_EQ(time.match(warnLine).capturedStart(), 6);
    EXPECT_EQ(time.match(g_lines[1].first).capturedStart(), 6);
    EXPECT_TRUE(g_lines[1].first.startsWith(QLatin1String("ERROR ")));
    EXPECT_TRUE(g_lines[1].first.endsWith(QLatin1String("] error \r\n")));
}

TEST_F(LoggerTest, TimeIsTakenWhenTheStatementEnds)
{
    QDateTime begun;
    auto slowItem = [&begun] {
        // Noted before the sleep, so a time stamp taken at the start of the statement would lie
        // less than 60 ms after it and fail the check below.
        begun = QDateTime::currentDateTime();
        QThread::msleep(60);
        return "slow";
    };
    QLOG_INFO() << slowItem();
    ASSERT_EQ(g_lines.size(), 1u);
    // Cuts the time out of the line: it starts at index 6 and is 23 characters long. fmtDateTime
    // must describe exactly that text, or the parsed value is invalid.
    const QDateTime stamped
        = QDateTime::fromString(g_lines[0].first.mid(6, 23), QLatin1String(fmtDateTime));
    ASSERT_TRUE(stamped.isValid()) << g_lines[0].first.toStdString();
    EXPECT_GE(begun.msecsTo(stamped), 60);
    EXPECT_LT(begun.msecsTo(stamped), 10000); // the local time, as Qt gives it
}

TEST_F(LoggerTest, BareHelperWritesOnlyItsItems)
{
    {
        // The temporary Helper dies at the end of the statement, and by then the line has been
        // written. Used without a macro it adds no thread or location. The text ends in a space
        // and the stream adds its own, hence the two spaces before 7.
        Logger::Helper(Error).debugStream() << "compress log command: " << 7;
    }
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ERROR %1 compress log command:  7 \r\n$")
                                       .arg(QLatin1String(kTimePattern)))
                    .match(g_lines[0].first)
                    .hasMatch())
        << g_lines[0].first.toStdString();
}

TEST_F(LoggerTest, DestinationsReceiveLinesInTheOrderTheyWereAdded)
{
    Logger &logger = Logger::instance();
    DestinationPtr first = DestinationFactory::MakeFunctorDestination(&firstInOrder);
    DestinationPtr second = DestinationFactory::MakeFunctorDestination(&secondInOrder);
    logger.addDestination(first);
    logger.addDestination(second);
    logger.write(QStringLiteral("a"), Info);
    logger.addDestination(first); // added twice: gets every line twice
    logger.write(QStringLiteral("b"), Info);
    logger.removeDestination(first); // removes the first entry only
    logger.write(QStringLiteral("c"), Info);
    logger.removeDestination(first);
    logger.removeDestination(second);
    logger.write(QStringLiteral("d"), Info);

    // The list is first, second, first when "b" is written, so "b" appears three times. Removing
    // first drops the front entry and leaves second, first, which is why "c" arrives in the
    // reverse order of "a". Both are gone before "d", which only the fixture's destination still
    // receives.
    const std::vector<QString> expected{ "first: a", "second: a", "first: b", "second: b",
                                         "first: b", "second: c", "first: c" };
    EXPECT_EQ(g_order, expected);
}

TEST_F(LoggerTest, FindsDestinationsByType)
{
    Logger &logger = Logger::instance();
    // Found because the fixture has already added its functor destination. The comparison is
    // case-sensitive, as "Functor" shows.
    EXPECT_TRUE(logger.hasDestinationOfType("functor"));
    EXPECT_FALSE(logger.hasDestinationOfType("console"));
    EXPECT_FALSE(logger.hasDestinationOfType("Functor"));
    DestinationPtr console = DestinationFactory::MakeDebugOutputDestination();
    logger.addDestination(console);
    EXPECT_TRUE(logger.hasDestinationOfType("console"));
    logger.removeDestination(console);
    EXPECT_FALSE(logger.hasDestinationOfType("console"));
}

TEST(LoggerLevelFromLogMessage, ReadsTheLevelTextAtTheStart)
{
    // The whole five-character level text has to match, padding included: "INFO " is accepted but
    // "INFO" is not, while "ERROR" needs nothing after it. Case and leading spaces count too, and
    // a failed match gives Off.
    const struct
    {
        const char *line;
        Level level;
        bool success;
    } cases[] = {
        { "TRACE 2024-01-01 00:00:00.000 x", Trace, true },
        { "DEBUG x", Debug, true },
        { "INFO  x", Info, true },
        { "INFO ", Info, true },
        { "INFO", Off, false },
        { "info  x", Off, false },
        { "WARN  x", Warn, true },
        { "WARNING", Off, false },
        { "ERROR", Error, true },
        { "FATAL x", Fatal, true },
        { "", Off, false },
        { " ERROR", Off, false },
    };
    for (const auto &c : cases) {
        // Starts as the opposite of the expected result, so a call that never sets the flag fails
        // the check.
        bool success = !c.success;
        EXPECT_EQ(Logger::levelFromLogMessage(QString::fromLatin1(c.line), &success), c.level)
            << c.line;
        EXPECT_EQ(success, c.success) << c.line;
        // The flag is optional, and leaving it out must not change the level returned.
        EXPECT_EQ(Logger::levelFromLogMessage(QString::fromLatin1(c.line)), c.level) << c.line;
    }
}

// The equal width keeps the columns after the level aligned, and parsing a line depends on the
// same padded texts.
TEST(LoggerLevels, TextsAreFiveCharactersExceptOff)
{
    const struct
    {
        Level level;
        const char *text;
    } cases[] = { { Trace, "TRACE" }, { Debug, "DEBUG" }, { Info, "INFO " }, { Warn, "WARN " },
                  { Error, "ERROR" }, { Fatal, "FATAL" }, { Off, "" } };
    for (const auto &c : cases)
        EXPECT_STREQ(LevelToText(c.level), c.text);
}

namespace {

// Needs Q_OBJECT because the destination connects to take() by its signature string. That is also
// why the moc output is included at the end of this source file.
class LineReceiver : public QObject
{
    Q_OBJECT
public slots:
    void take(const QString &message, int level)
    {
        received.emplace_back(message, level);
        thread = QThread::currentThread();
    }

public:
    std::vector<std::pair<QString, int>> received;
    QThread *thread = nullptr;
};

} // namespace

TEST_F(LoggerTest, FunctorDestinationPassesTraceToTheFunctionButNotToTheSignal)
{
    DestinationPtr functor = DestinationFactory::MakeFunctorDestination(&captureLine);
    EXPECT_EQ(functor->type(), QStringLiteral("functor"));
    EXPECT_TRUE(functor->isValid());
    g_lines.clear();
    // Written to the destination directly, so the Logger's minimum level plays no part in what
    // gets through.
    functor->write(QStringLiteral("trace line"), Trace);
    functor->write(QStringLiteral("debug line"), Debug);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].second, Trace);

    LineReceiver receiver;
    DestinationPtr slotDestination
        = DestinationFactory::MakeFunctorDestination(&receiver, SLOT(take(QString, int)));
    slotDestination->write(QStringLiteral("trace line"), Trace);
    slotDestination->write(QStringLiteral("warn line"), Warn);
    // Nothing arrives until the event loop runs. After processEvents() there is one entry, the
    // warning, so the trace line was dropped and not just delayed.
    EXPECT_TRUE(receiver.received.empty()); // queued
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(receiver.received[0].first, QStringLiteral("warn line"));
    EXPECT_EQ(receiver.received[0].second, static_cast<int>(Warn));
}

TEST_F(LoggerTest, RotatedSignalIsPassedOn)
{
    Logger &logger = Logger::instance();
    QString name;
    uint lastRead = 0;
    uint lastModified = 0;
    bool isLast = false;
    // Ties the connection to this scope. The Logger outlives the test, and without a context
    // object a later signal would run the lambda on references to dead locals. Being declared
    // after those locals, it is also destroyed before them.
    QObject context;
    QObject::connect(&logger, &Logger::logRotated, &context,
                     [&](QString n, uint r, uint m, bool l) {
                         name = n;
                         lastRead = r;
                         lastModified = m;
                         isLast = l;
                     });
    DestinationPtr destination = DestinationFactory::MakeFunctorDestination(&captureLine);
    // The destination is never added to the Logger, so this connection carries the signal to
    // onLogRotated(), which passes it on as Logger::logRotated to the lambda.
    QObject::connect(destination.data(), SIGNAL(logRotated(QString, uint, uint, bool)), &logger,
                     SLOT(onLogRotated(QString, uint, uint, bool)));
    emit destination->logRotated(QStringLiteral("Tev_x.7z"), 10, 20, true);
    // All objects live in this thread, so the signals have run as direct calls and the values are
    // already set.
    EXPECT_EQ(name, QStringLiteral("Tev_x.7z"));
    EXPECT_EQ(lastRead, 10u);
    EXPECT_EQ(lastModified, 20u);
    EXPECT_TRUE(isLast);
}

#include "QsLogTest.moc"
