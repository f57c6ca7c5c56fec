/*
 * Checks when the rotation strategies ask for a rotation and what a size-based rotation does to
 * the files on disk. A strategy is first given the log's path and size through setInitialInfo(),
 * then told of each message, and shouldRotate() answers from that running count. rotate() works on
 * the path given earlier, so setInitialInfo() has to come before it. The file tests use a fresh
 * temporary folder each, and failures are read back from captured stderr.
 */
#include "QsLogDestFile.h"

#include "LogTestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace QsLogging;

using logtest::readFile;
using logtest::StderrCapture;
using logtest::writeFile;

TEST(SizeRotationStrategy, CountsUtf8BytesAndIsFullAtTheMaximum)
{
    SizeRotationStrategy strategy;
    strategy.setMaximumSizeInBytes(100);
    // The size is passed in, so the file need not exist. The count starts at 99 of 100 and one
    // more byte fills it.
    strategy.setInitialInfo(QStringLiteral("/nonexistent/x.log"), 99);
    EXPECT_FALSE(strategy.shouldRotate());
    strategy.includeMessageInCalculation(QStringLiteral("a"));
    EXPECT_TRUE(strategy.shouldRotate()); // 100 >= 100

    strategy.setInitialInfo(QStringLiteral("/nonexistent/x.log"), 90);
    strategy.includeMessageInCalculation(QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"));
    EXPECT_FALSE(strategy.shouldRotate()); // 3 characters of 3 bytes: 99
    strategy.includeMessageInCalculation(QString::fromUtf8("\xC3\xA9"));
    EXPECT_TRUE(strategy.shouldRotate()); // 2 bytes: 101

    // A character outside the basic plane counts its four UTF-8 bytes.
    strategy.setInitialInfo(QStringLiteral("/nonexistent/x.log"), 96);
    // 96 + 4 reaches 100, while 95 + 4 below stops at 99. The second case would fail if the two
    // UTF-16 halves were counted as three bytes each, giving 101.
    strategy.includeMessageInCalculation(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_TRUE(strategy.shouldRotate());
    strategy.setInitialInfo(QStringLiteral("/nonexistent/x.log"), 95);
    strategy.includeMessageInCalculation(QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_FALSE(strategy.shouldRotate());

    // Primed from the file on disk.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.log"));
    ASSERT_TRUE(writeFile(path, QByteArray(100, 'x')));
    // Each call replaces the earlier count: the file of 100 bytes is full at once, and the absent
    // one starts again from zero.
    strategy.setInitialInfo(QFile(path));
    EXPECT_TRUE(strategy.shouldRotate());
    strategy.setInitialInfo(QFile(dir.filePath(QStringLiteral("absent.log"))));
    EXPECT_FALSE(strategy.shouldRotate());
    // Appending keeps what is in the file, which fits a count that starts from its present size.
    EXPECT_EQ(strategy.recommendedOpenModeFlag(), QIODevice::Append);
}

TEST(NullRotationStrategy, NeverRotates)
{
    NullRotationStrategy strategy;
    strategy.setInitialInfo(QFile(QStringLiteral("x")));
    strategy.includeMessageInCalculation(QString(1000, QLatin1Char('x')));
    EXPECT_FALSE(strategy.shouldRotate());
    EXPECT_EQ(strategy.recommendedOpenModeFlag(), QIODevice::Truncate);
}

// Numbered backups: name.1 is the newest.
TEST(SizeRotationStrategy, RotateShiftsNumberedBackups)
{
    // In the first case b2 moves to .3, b1 to .2 and the live file to .1. In the second all three
    // places are taken, so b3 is lost. Each backup's content names its old number, which shows
    // where it went.
    const struct
    {
        int backupCount;
        QList<int> present;
        QList<int> expectedNumbers; // backups afterwards
        QList<QByteArray> expectedContents; // of those backups, in order
    } cases[] = {
        { 3, { 1, 2 }, { 1, 2, 3 }, { "live", "b1", "b2" } },
        { 3, { 1, 2, 3 }, { 1, 2, 3 }, { "live", "b1", "b2" } },
        { 3, {}, { 1 }, { "live" } },
        { 1, { 1 }, { 1 }, { "live" } },
        // A gap stops the shift: .3 stays as it is.
        { 5, { 1, 3 }, { 1, 2, 3 }, { "live", "b1", "b3" } },
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("app.log"));
        ASSERT_TRUE(writeFile(live, "live"));
        for (int n : c.present)
            ASSERT_TRUE(writeFile(live + QLatin1Char('.') + QString::number(n),
                                  "b" + QByteArray::number(n)));
        SizeRotationStrategy strategy;
        strategy.setBackupCount(c.backupCount);
        strategy.setInitialInfo(QFile(live));
        strategy.rotate();

        // rotate() only moves the live file away and creates no new one, so whoever writes the log
        // has to open it again.
        EXPECT_FALSE(QFile::exists(live));
        QStringList expectedNames;
        for (int n : c.expectedNumbers)
            expectedNames << QStringLiteral("app.log.") + QString::number(n);
        // Comparing the full listing also catches stray files. Sorting by name equals sorting by
        // number here because the numbers have one digit.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expectedNames)
            << "backups " << c.backupCount;
        for (int i = 0; i < c.expectedNumbers.size(); ++i)
            EXPECT_EQ(readFile(live + QLatin1Char('.') + QString::number(c.expectedNumbers[i])),
                      c.expectedContents[i]);
    }
}

TEST(SizeRotationStrategy, BackupCountIsCappedAtThirty)
{
    // With 31 backups present, a count of 30 leaves .31 alone; a count of 31 would overwrite it.
    for (int requested : { 30, 31, 100 }) {
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("app.log"));
        ASSERT_TRUE(writeFile(live, "live"));
        for (int n = 1; n <= 31; ++n)
            ASSERT_TRUE(writeFile(live + QLatin1Char('.') + QString::number(n),
                                  "b" + QByteArray::number(n)));
        SizeRotationStrategy strategy;
        strategy.setBackupCount(requested);
        strategy.setInitialInfo(QFile(live));
        strategy.rotate();
        // With the cap at 30, b30 is overwritten by b29, b1 moves to .2 and the live file becomes
        // .1. All three requested counts must end the same way.
        EXPECT_EQ(readFile(live + QStringLiteral(".31")), QByteArray("b31")) << requested;
        EXPECT_EQ(readFile(live + QStringLiteral(".30")), QByteArray("b29")) << requested;
        EXPECT_EQ(readFile(live + QStringLiteral(".1")), QByteArray("live")) << requested;
    }
}

TEST(SizeRotationStrategy, NoBackupsRemovesTheFileAndFailuresAreReported)
{
    QTemporaryDir dir;
    const QString live = dir.filePath(QStringLiteral("app.log"));
    ASSERT_TRUE(writeFile(live, "live"));
    SizeRotationStrategy strategy;
    // With zero backups, rotating deletes the live file and leaves nothing in the folder.
    strategy.setBackupCount(0);
    strategy.setInitialInfo(QFile(live));
    strategy.rotate();
    EXPECT_FALSE(QFile::exists(live));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // Has to exist before the failing calls, since only output written during its lifetime is
    // caught.
    StderrCapture capture;
    strategy.rotate(); // nothing left to remove
    SizeRotationStrategy one;
    one.setBackupCount(1);
    one.setInitialInfo(QFile(live));
    one.rotate(); // nothing to rename
    // Both failures are reported on stderr and rotate() still returns normally. The two messages
    // follow each other without a line break, so the expected text joins them directly. text()
    // also ends the capture.
    EXPECT_EQ(capture.text(),
              ("QsLog: backup delete failed " + live + "QsLog: could not rename log " + live
               + " to " + live + ".1")
                  .toLocal8Bit());
}
