/*
 * Checks the plog pieces from the bottom up: how a record turns streamed items into text, how
 * loggers register and filter, and how an appender writes bytes to disk. Records reach an appender
 * in two ways here, through the record macros, which look up the registered logger, or by a direct
 * call to write(). Loggers register process-wide, so a test that leaves one alive would disturb
 * the others, which is why each logger is local to its test.
 */
#include "LogTestUtil.h"

#include <plog/Log.h>
#include <plog/RollingFileAppender.h>
#include <plog/UTF8Converter.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using logtest::CaptureAppender;
using logtest::readFile;

// Formatter with no timestamp or severity, so the file tests can compare whole files byte for
// byte.
class MessageFormatter
{
public:
    static std::string header() { return "header\n"; }
    static std::string format(const plog::Record &record) { return record.getMessage() + "\n"; }
};

// Returns the text a record collects from the given items. No logger is involved, so the severity
// has no effect on the result.
std::string streamed(const std::function<void(plog::Record &)> &fill)
{
    plog::Record record(plog::info);
    fill(record);
    return record.getMessage();
}

// Prefix the record macros put before each message. It spells this file's own path, so moving or
// renaming the file means changing it.
const std::string kThisFile = "tests/plog/PlogTest.cpp: ";

} // namespace

TEST(PlogRecord, StreamsItemsWithoutSeparators)
{
    // The expected literal is split before "c" because a hex escape takes in every hex digit that
    // follows, so \xA9c would be read as one escape.
    EXPECT_EQ(streamed([](plog::Record &r) {
                  r << "a" << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << 'c';
              }),
              "a\xC3\xA9t\xC3\xA9"
              "c");
    // The large value is 2^64 - 1, which would come out as -1 if it passed through a signed type.
    EXPECT_EQ(streamed([](plog::Record &r) {
                  r << -42 << ' ' << 18446744073709551615ull << ' ' << static_cast<short>(7) << ' '
                    << true;
              }),
              "-42 18446744073709551615 7 1");
    // An array that is not const decays to char *, which must still print as text and not as an
    // address.
    char mutableText[] = "mutable";
    EXPECT_EQ(streamed([&](plog::Record &r) { r << mutableText << std::string(" std"); }),
              "mutable std");
    // Pointers as a standard output stream prints them.
    EXPECT_EQ(streamed([](plog::Record &r) {
                  r << reinterpret_cast<const void *>(0x1234abcdULL) << ' '
                    << static_cast<const int *>(nullptr) << ' ' << nullptr;
              }),
              "0x1234abcd 0 0");
    // A null string adds nothing and leaves the record usable: the "x" after it still arrives.
    EXPECT_EQ(streamed([](plog::Record &r) { r << static_cast<const char *>(nullptr) << "x"; }),
              "x");
}

TEST(PlogLogger, RegistersAsTheProcessWideInstance)
{
    EXPECT_EQ(plog::get<0>(), nullptr);
    {
        plog::Logger<0> logger(plog::warning);
        EXPECT_EQ(plog::get<0>(), &logger);
        EXPECT_EQ(plog::get<1>(), nullptr);
        const struct
        {
            plog::Severity severity;
            bool admitted;
        } cases[] = { { plog::fatal, true }, { plog::error, true },  { plog::warning, true },
                      { plog::info, false }, { plog::debug, false }, { plog::verbose, false } };
        for (const auto &c : cases)
            EXPECT_EQ(logger.checkSeverity(c.severity), c.admitted) << c.severity;
        // The limit can be raised on a live logger; verbose was refused in the table above.
        logger.setMaxSeverity(plog::verbose);
        EXPECT_TRUE(logger.checkSeverity(plog::verbose));
    }
    EXPECT_EQ(plog::get<0>(), nullptr);
}

TEST(PlogRecordStatement, WritesRelativePathAndMessageWhenAdmitted)
{
    // Counts how often the streamed operand is evaluated. A record that is not admitted must skip
    // its operands altogether, not just drop the text.
    int evaluated = 0;
    auto item = [&evaluated] {
        ++evaluated;
        return 5;
    };

    PLOG_RECORD(plog::verbose) << "no logger " << item();
    EXPECT_EQ(evaluated, 0);

    // Declared before the logger, which keeps a pointer to it, and read after the logger is gone.
    CaptureAppender capture;
    {
        plog::Logger<0> logger(plog::error);
        logger.addAppender(&capture);
        PLOG_RECORD(plog::verbose) << "too verbose " << item();
        EXPECT_EQ(evaluated, 0);
        PLOG_RECORD(plog::error) << "Send message back to web:" << QStringLiteral("data") << item();
        PLOG_RECORD(plog::fatal) << "fatal";
    }
    EXPECT_EQ(evaluated, 1);
    ASSERT_EQ(capture.messages.size(), 2u);
    EXPECT_EQ(capture.messages[0], kThisFile + "Send message back to web:data5");
    EXPECT_EQ(capture.severities[0], plog::error);
    EXPECT_EQ(capture.messages[1], kThisFile + "fatal");
    EXPECT_EQ(capture.severities[1], plog::fatal);

    // Instance 1 is a separate logger.
    CaptureAppender other;
    plog::Logger<1> second(plog::verbose);
    second.addAppender(&other);
    // Logger 0 went out of scope above, so this record has no destination and must not spill over
    // into instance 1.
    PLOG_RECORD(plog::verbose) << "to instance 0";
    PLOG_RECORD_(1, plog::verbose) << "to instance 1";
    ASSERT_EQ(other.messages.size(), 1u);
    EXPECT_EQ(other.messages[0], kThisFile + "to instance 1");
}

// A record begun while the logger is being replaced waits for the new logger instead of being
// dropped or reaching the destroyed one.
TEST(PlogSwapGuard, RecordDuringReplacementReachesTheNewLogger)
{
    CaptureAppender oldCapture;
    CaptureAppender newCapture;
    auto logger = std::make_unique<plog::Logger<0>>(plog::verbose);
    logger->addAppender(&oldCapture);

    // Declared outside the guarded block so that it can be joined after the guard is released.
    // Joining inside would deadlock, as the writer waits for that guard.
    std::thread writer;
    {
        plog::SwapGuard<0> guard;
        logger.reset();
        std::atomic<bool> started{ false };
        writer = std::thread([&started] {
            started = true;
            PLOG_RECORD(plog::verbose) << "during swap";
        });
        while (!started)
            std::this_thread::yield();
        // Gives the writer time to reach the guard. If it is slower than this, its record simply
        // finds the new logger and the test still passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        logger = std::make_unique<plog::Logger<0>>(plog::verbose);
        logger->addAppender(&newCapture);
    }
    writer.join();
    EXPECT_TRUE(oldCapture.messages.empty());
    ASSERT_EQ(newCapture.messages.size(), 1u);
    EXPECT_EQ(newCapture.messages[0], kThisFile + "during swap");
}

TEST(PlogRollingFileAppender, OpensOnFirstRecordAndWritesHeaderOnlyIntoEmptyFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("app.log");
    {
        plog::RollingFileAppender<MessageFormatter, plog::UTF8Converter> appender(
            path.toLocal8Bit().constData(), 0, 0);
        EXPECT_EQ(appender.maxFileSize(), 1000u);
        EXPECT_FALSE(QFile::exists(path));
        plog::Record first(plog::info);
        first << "one";
        appender.write(first);
        plog::Record second(plog::info);
        second << "two";
        appender.write(second);
        // The log is its user's alone.
        EXPECT_EQ(QFile(path).permissions()
                      & (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
                         | QFile::ReadOther | QFile::WriteOther),
                  QFile::ReadOwner | QFile::WriteOwner);
    }
    // The appender has been destroyed by now. The byte-order mark and the header come once, ahead
    // of the first record.
    EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBFheader\none\ntwo\n"));
    {
        plog::RollingFileAppender<MessageFormatter, plog::UTF8Converter> appender(
            path.toLocal8Bit().constData());
        plog::Record third(plog::info);
        third << "three";
        appender.write(third);
    }
    // The second appender found a file with content, so it added neither mark nor header.
    EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBFheader\none\ntwo\nthree\n"));
}

TEST(PlogRollingFileAppender, MissingFolderLosesRecordsOnlyUntilItExists)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("later/app.log");
    plog::RollingFileAppender<MessageFormatter, plog::UTF8Converter> appender(
        path.toLocal8Bit().constData());
    plog::Record lost(plog::info);
    lost << "lost";
    // The file cannot be opened, so this record is dropped and not queued; the next write tries to
    // open it again.
    appender.write(lost);
    ASSERT_TRUE(QDir(dir.path()).mkdir("later"));
    plog::Record kept(plog::info);
    kept << "kept";
    appender.write(kept);
    EXPECT_EQ(readFile(path), QByteArray("\xEF\xBB\xBFheader\nkept\n"));
}
