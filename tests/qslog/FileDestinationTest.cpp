/*
 * Drives the file destination against real files: lines are appended to a live log, which is
 * renamed once its byte count reaches a maximum and, for some names, archived afterwards. Tests
 * call write() directly or, after addToLogger(), go through the QLOG macros. Plog records reach
 * the same live log as soon as make() has built the destination, without that registration. The
 * Logger is a singleton shared by all tests, so the fixture undoes registrations and level
 * changes. Results are judged by reading the folder back.
 */
#include "QsLog.h"
#include "QsLogDest.h"
#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"

#include "FileModes.h"
#include "LogTestUtil.h"
#include "TestUserDataDir.h"

#include <plog/Log.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace QsLogging;
using logtest::readFile;
using logtest::StderrCapture;
using logtest::writeFile;

namespace {

// Three bytes, which the size sums below have to include.
const QByteArray kBom("\xEF\xBB\xBF");
const char *const kThisFile = "tests/qslog/FileDestinationTest.cpp: ";

// A line of exactly `bytes` bytes in UTF-8, ending in CR LF.
QString lineOf(int bytes, char fill = 'x')
{
    // Needs at least 2 bytes and an ASCII fill, which takes one byte per character: lineOf(100) is
    // 98 fill characters plus CR LF.
    return QString(bytes - 2, QLatin1Char(fill)) + QStringLiteral("\r\n");
}

// Every test runs in a fresh per-user folder whose data folder does not exist yet.
class FileDestinationTest : public ::testing::Test
{
protected:
    // The home member is built before this runs, so dataFolder() is asked only once the test's own
    // user folder is in place.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        data = FileDestination::dataFolder();
        ASSERT_FALSE(data.isEmpty());
        ASSERT_FALSE(QDir(data).exists());
    }
    // Destinations leave the Logger before the file one is shut down, so no line can be sent to a
    // closed destination. The level goes back to Info for the next test.
    void TearDown() override
    {
        for (const DestinationPtr &destination : added)
            Logger::instance().removeDestination(destination);
        if (destination)
            static_cast<FileDestination *>(destination.data())->deinit();
        Logger::instance().setLoggingLevel(Info);
    }

    // Replaces the fixture's destination, shutting the previous one down first, so two calls in a
    // row act like two runs of a program. The returned pointer is owned by the destination member
    // and must not be used after the next make() or a reset, unless another DestinationPtr still
    // holds it. The default maximum is 3 * 1024 * 1024 bytes, far more than the tests relying on
    // it write.
    FileDestination *make(const QString &path, LogRotationOption option = RotateBySize,
                          qint64 maxSize = 3145728)
    {
        if (destination)
            static_cast<FileDestination *>(destination.data())->deinit();
        destination = DestinationFactory::MakeFileDestination(path, option, MaxSizeBytes(maxSize),
                                                              MaxOldLogCount(30));
        return static_cast<FileDestination *>(destination.data());
    }
    // Registers the destination and remembers it, so that TearDown() can remove it even when an
    // assertion ends the test early.
    void addToLogger(const DestinationPtr &d)
    {
        Logger::instance().addDestination(d);
        added.push_back(d);
    }
    // Reads the folder afresh on each call. The pattern has no extension, so it finds archives as
    // well as rotated logs; the live log lacks the prefix and is left out.
    QStringList rotatedLogs(const QString &prefix = QStringLiteral("Tev_Browser_")) const
    {
        return QDir(data).entryList({ prefix + QLatin1Char('*') }, QDir::Files, QDir::Name);
    }
    // Holds for destinations whose path ends in "_Browser"; other titles give other live logs.
    QString live() const { return data + QStringLiteral("/Browser.log"); }

    // Declared first and so destroyed last, after the destinations whose files lie inside it.
    tevtest::TestUserDataDir home;
    QString data;
    DestinationPtr destination;
    std::vector<DestinationPtr> added;
};

} // namespace

TEST_F(FileDestinationTest, FirstLineCreatesTheDataFolderAndTheFileWithByteOrderMark)
{
    FileDestination *file = make(data + QStringLiteral("/Tev_Browser"));
    EXPECT_EQ(file->type(), QStringLiteral("file"));
    EXPECT_TRUE(file->isValid());
    EXPECT_EQ(file->liveLogPath(), live());
    EXPECT_FALSE(QFile::exists(live())); // opened on the first line

    addToLogger(destination);
    Logger::instance().setLoggingLevel(Trace);
    QLOG_INFO() << "first run";
    QLOG_TRACE() << "second";
    const QByteArray content = readFile(live());
    ASSERT_TRUE(content.startsWith(kBom + "INFO  ")) << content.toStdString();
    EXPECT_EQ(content.count(kBom), 1);
    // Two lines ending in a newline split into three pieces, the last one empty. Each full piece
    // keeps its CR, preceded by the space the stream puts after an item.
    const QList<QByteArray> lines = content.mid(kBom.size()).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("] first run \r"));
    EXPECT_TRUE(lines[1].startsWith("TRACE "));
    EXPECT_TRUE(lines[2].isEmpty());
}

// The last underscore is looked for in the whole path, not just the file name. "/opt/log_dir/Name"
// therefore yields the title "dir/Name", a log in a subfolder of the data folder, which the first
// line has to create. Without an underscore the whole name is the title.
TEST_F(FileDestinationTest, TitleAfterTheLastUnderscoreNamesTheLiveLog)
{
    const struct
    {
        QString path;
        QString live;
    } cases[] = {
        { data + QStringLiteral("/Tev_Browser"), data + QStringLiteral("/Browser.log") },
        { QStringLiteral("PlainName"), data + QStringLiteral("/PlainName.log") },
        { QStringLiteral("/opt/log_dir/Name"), data + QStringLiteral("/dir/Name.log") },
        { QStringLiteral("/opt/a_b_c"), data + QStringLiteral("/c.log") },
    };
    for (const auto &c : cases) {
        FileDestination *file = make(c.path);
        EXPECT_EQ(file->liveLogPath(), c.live) << c.path.toStdString();
        file->write(QStringLiteral("line\r\n"), Info);
        EXPECT_EQ(readFile(c.live), kBom + "line\r\n") << c.path.toStdString();
    }
}

TEST_F(FileDestinationTest, RotatesWhenTheCountReachesTheMaximum)
{
    // Existing live log of 900 bytes, maximum 1000.
    const struct
    {
        int lineBytes;
        bool rotates;
    } cases[] = { { 99, false }, { 100, true }, { 101, true } };
    for (const auto &c : cases) {
        // Clears what the previous case left. On the first round the folder does not exist yet, so
        // the list is empty and writeFile() creates the folder.
        for (const QString &name : QDir(data).entryList(QDir::Files))
            QFile::remove(data + QLatin1Char('/') + name);
        // 3 bytes of mark plus 897 make 900, so the three cases end at 999, 1000 and 1001 bytes.
        // Only the first stays below the maximum.
        const QByteArray existing = kBom + QByteArray(897, 'o');
        ASSERT_TRUE(writeFile(live(), existing));
        FileDestination *file = make(data + QStringLiteral("/Tev_Browser"), RotateBySize, 1000);
        const QString line = lineOf(c.lineBytes);
        file->write(line, Error);
        const QStringList rotated = rotatedLogs();
        if (!c.rotates) {
            EXPECT_TRUE(rotated.isEmpty()) << c.lineBytes;
            EXPECT_EQ(readFile(live()), existing + line.toUtf8());
            continue;
        }
        ASSERT_EQ(rotated.size(), 1) << c.lineBytes;
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral(R"(^Tev_Browser_\d{4}-\d\d-\d\d-\d{9}\.log$)"))
                .match(rotated[0])
                .hasMatch())
            << rotated[0].toStdString();
        // The size is checked after writing, so the line that reaches the maximum is the last one
        // in the rotated file.
        EXPECT_EQ(readFile(data + QLatin1Char('/') + rotated[0]), existing + line.toUtf8());
        EXPECT_FALSE(QFile::exists(live()));

        // The next line starts a new live log with its own byte-order mark; the count restarted.
        file->write(lineOf(500), Error);
        // Had the count kept its old value of at least 1000, this line would have caused another
        // rotation.
        EXPECT_EQ(readFile(live()), kBom + lineOf(500).toUtf8());
        EXPECT_EQ(rotatedLogs().size(), 1);
    }
}

TEST_F(FileDestinationTest, ContinuedFileGetsNoSecondByteOrderMark)
{
    // The second make() shuts the first destination down and opens the same file, which now has
    // content.
    make(data + QStringLiteral("/Tev_Browser"))->write(QStringLiteral("one\r\n"), Info);
    make(data + QStringLiteral("/Tev_Browser"))->write(QStringLiteral("two\r\n"), Info);
    EXPECT_EQ(readFile(live()), kBom + "one\r\ntwo\r\n");
}

TEST_F(FileDestinationTest, OptionsOtherThanSizeNeverRotate)
{
    // Each line alone reaches the maximum of 100, so rotation by size would happen on every write.
    for (int option : { 0, 2 }) {
        FileDestination *file = make(data + QStringLiteral("/Tev_Browser"),
                                     static_cast<LogRotationOption>(option), 100);
        for (int i = 0; i < 5; ++i)
            file->write(lineOf(100), Info);
        EXPECT_TRUE(rotatedLogs().isEmpty()) << option;
    }
    // Both destinations appended to one file: 2 options times 5 lines of 100 bytes, with a single
    // mark in front.
    EXPECT_EQ(readFile(live()).size(), kBom.size() + 10 * 100);
}

TEST_F(FileDestinationTest, FailedRenameKeepsLoggingIntoTheSameFile)
{
    // The rotated name lies in a folder that does not exist, so every rename fails.
    FileDestination *file = make(data + QStringLiteral("/missing/Tev_Browser"), RotateBySize, 150);
    QByteArray expected = kBom;
    for (int i = 0; i < 6; ++i) {
        // A different letter per line makes a lost, repeated or reordered line show up in the
        // comparison.
        const QString line = lineOf(100, static_cast<char>('a' + i));
        file->write(line, Info);
        expected += line.toUtf8();
    }
    EXPECT_EQ(readFile(live()), expected);
    // The list must match exactly, so a failed rename may not leave a stray file behind either.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{ QStringLiteral("Browser.log") });
    EXPECT_FALSE(QDir(data + QStringLiteral("/missing")).exists());
}

TEST_F(FileDestinationTest, PlogRecordsRunIntoTheNextLineAndAreNotCounted)
{
    FileDestination *file = make(data + QStringLiteral("/Tev_Browser"), RotateBySize, 100);
    // This record alone is longer than the maximum of 100 bytes, yet it must not rotate the file.
    // Plog records carry no line end, so whatever comes next continues on the same line.
    PLOG_RECORD(plog::verbose) << "Received message:" << QStringLiteral("UserId")
                               << QString(150, QLatin1Char('r'));
    EXPECT_TRUE(rotatedLogs().isEmpty());
    file->write(lineOf(60), Info);
    EXPECT_TRUE(rotatedLogs().isEmpty()); // 60 counted bytes, not 200
    PLOG_RECORD(plog::error) << "e";
    const QByteArray expected = kBom + kThisFile + "Received message:UserId" + QByteArray(150, 'r')
        + lineOf(60).toUtf8() + kThisFile + "e";
    EXPECT_EQ(readFile(live()), expected);

    // Records pass whatever the Logger's level is.
    addToLogger(destination);
    Logger::instance().setLoggingLevel(Off);
    // Off silences even fatal lines, while the plog record after it still arrives: the two ways
    // into the file are filtered separately.
    QLOG_FATAL() << "suppressed";
    PLOG_RECORD(plog::verbose) << "v";
    EXPECT_EQ(readFile(live()), expected + kThisFile + "v");
}

// Records written by other threads while lines rotate the file are neither lost nor written
// to a destroyed appender.
TEST_F(FileDestinationTest, PlogRecordsFromOtherThreadsSurviveRotation)
{
    // A small maximum makes rotations frequent, so that records from the other threads are likely
    // to fall into the middle of one.
    make(data + QStringLiteral("/Tev_Browser"), RotateBySize, 2000);
    addToLogger(destination);
    Logger::instance().setLoggingLevel(Info);

    const int writers = 3;
    const int recordsPerWriter = 1500;
    const int lines = 1500;
    // Holds the writers back until all have been created, so their records overlap with the
    // rotating lines. The threads refer to it by reference, so it must outlive the joins below.
    std::atomic<bool> go{ false };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([w, &go] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < recordsPerWriter; ++i)
                PLOG_RECORD(plog::verbose) << "<R" << w << ":" << i << ">";
        });
    }
    go = true;
    for (int i = 0; i < lines; ++i)
        QLOG_INFO() << "<L" << i << ">" << QString(60, QLatin1Char('.'));
    for (std::thread &t : threads)
        t.join();

    QStringList files = rotatedLogs();
    // Each line is over 60 bytes, so at most 34 of them reach 2000 and 1500 lines call for at
    // least 44 rotations. Asking for more than 20 leaves ample room.
    EXPECT_GT(files.size(), 20);
    // The live file exists only when something was written after the last rotation.
    if (QFileInfo::exists(live()))
        files << QStringLiteral("Browser.log");
    // Joins all files without their marks. Which file a record landed in does not matter, only
    // that it landed once.
    QByteArray all;
    for (const QString &name : files) {
        const QByteArray content = readFile(data + QLatin1Char('/') + name);
        EXPECT_TRUE(content.startsWith(kBom)) << name.toStdString();
        all += content.mid(kBom.size());
    }
    // One counter per record. Demanding exactly 1 catches duplicates as well as losses, and a
    // record torn apart by other output fails to match and counts as lost.
    std::vector<std::vector<int>> seen(writers, std::vector<int>(recordsPerWriter, 0));
    const QRegularExpression record(QStringLiteral(R"(<R(\d+):(\d+)>)"));
    for (auto it = record.globalMatch(QString::fromUtf8(all)); it.hasNext();) {
        const auto match = it.next();
        ++seen[match.captured(1).toInt()][match.captured(2).toInt()];
    }
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < recordsPerWriter; ++i)
            ASSERT_EQ(seen[w][i], 1) << "record " << w << ":" << i;
    std::vector<int> lineSeen(lines, 0);
    // The QLOG stream puts spaces between items, giving "<L 5 >", whereas plog gives "<R0:5>"
    // without any.
    const QRegularExpression line(QStringLiteral(R"(<L (\d+) >)"));
    for (auto it = line.globalMatch(QString::fromUtf8(all)); it.hasNext();)
        ++lineSeen[it.next().captured(1).toInt()];
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(lineSeen[i], 1) << "line " << i;
}

TEST_F(FileDestinationTest, ConsoleFirstThenFileAsTheProgramSetsThemUp)
{
    DestinationPtr console = DestinationFactory::MakeDebugOutputDestination();
    EXPECT_EQ(console->type(), QStringLiteral("console"));
    make(data + QStringLiteral("/Tev_Browser"));
    addToLogger(console);
    addToLogger(destination);
    Logger::instance().setLoggingLevel(Error);

    // Starts only after the setup, and text() ends it, so just the two statements between are
    // captured.
    StderrCapture capture;
    QLOG_ERROR() << "to both" << QString::fromUtf8("\xC3\xA9");
    QLOG_WARN() << "to neither";
    const QByteArray err = capture.text();

    // The mark belongs to the file alone, so it is cut off before the comparison with the console
    // text.
    const QByteArray file = readFile(live()).mid(kBom.size());
    EXPECT_TRUE(file.startsWith("ERROR ")) << file.toStdString();
    // A streamed QString is printed in quotes, unlike the plain literal before it.
    EXPECT_TRUE(file.endsWith("] to both \"\xC3\xA9\" \r\n")) << file.toStdString();
    EXPECT_EQ(err, file + "\n"); // CR LF LF on standard error
}

namespace {

// A stand-in archiver beside the test program: records its arguments and "archives" by copying.
class FakeArchiver
{
public:
    // Only works out the paths; nothing exists until install(), which lets a test check the case
    // without an archiver first. The process id keeps the call records of parallel runs apart.
    FakeArchiver()
        : path(QCoreApplication::applicationDirPath() + QStringLiteral("/7z.exe")),
          calls(QDir::temp().filePath(QStringLiteral("qslog-archiver-calls-%1").arg(::getpid())))
    {
    }
    // The script must go, or later tests would find an archiver where they expect none.
    ~FakeArchiver()
    {
        QFile::remove(path);
        QFile::remove(calls);
    }
    bool install()
    {
        // For the arguments "a X.7z X.log", $2 is the archive and $3 the log, so the copy goes
        // from log to archive. Both are bare names, which resolve only if the script is started in
        // the log's folder.
        const QByteArray script
            = "#!/bin/sh\necho \"$PWD $*\" >> '" + calls.toUtf8() + "'\ncp \"$3\" \"$2\"\n";
        // The file must exist before it can be made executable, and without the execute bit it
        // could not be started.
        return writeFile(path, script)
            && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty when the script never ran; readFile() alone would return its "<missing>" text instead.
    QByteArray invocations() const { return QFile::exists(calls) ? readFile(calls) : QByteArray(); }

    QString path;
    QString calls;
};

// Global because the destination is given a plain function, which cannot carry state. Clear it
// before use.
std::vector<QString> g_errorLines;
void captureError(const QString &line, Level)
{
    g_errorLines.push_back(line);
}

} // namespace

TEST_F(FileDestinationTest, CompressFileArchivesOnlyLogsAndKeepsThemOnFailure)
{
    FileDestination *file = make(data + QStringLiteral("/Tev_Browser"));
    FakeArchiver archiver;
    ASSERT_TRUE(writeFile(data + QStringLiteral("/Tev_Browser_1.log"), "old log"));

    // No archiver: the log stays.
    EXPECT_EQ(file->compressFile(QStringLiteral("Tev_Browser_1.log")),
              QStringLiteral("Tev_Browser_1.log"));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/Tev_Browser_1.log")));

    ASSERT_TRUE(archiver.install());
    EXPECT_EQ(file->compressFile(QStringLiteral("Tev_Browser_1.txt")),
              QStringLiteral("Tev_Browser_1.txt"));
    // The extension is compared with case, so ".LOG" is not taken for a log and the name comes
    // back unchanged.
    EXPECT_EQ(file->compressFile(QStringLiteral("Tev_Browser_1.LOG")),
              QStringLiteral("Tev_Browser_1.LOG"));
    EXPECT_TRUE(archiver.invocations().isEmpty());

    DestinationPtr errors = DestinationFactory::MakeFunctorDestination(&captureError);
    addToLogger(errors);
    // The command is logged at error level, so it passes even this strict setting.
    Logger::instance().setLoggingLevel(Error);
    g_errorLines.clear();
    EXPECT_EQ(file->compressFile(QStringLiteral("Tev_Browser_1.log")),
              QStringLiteral("Tev_Browser_1.7z"));
    // The log is deleted once the archive has been made, so its content exists only once.
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/Tev_Browser_1.log")));
    EXPECT_EQ(readFile(data + QStringLiteral("/Tev_Browser_1.7z")), QByteArray("old log"));
    EXPECT_EQ(archiver.invocations(),
              QDir(data).absolutePath().toUtf8() + " a Tev_Browser_1.7z Tev_Browser_1.log\n");
    ASSERT_EQ(g_errorLines.size(), 1u);
    EXPECT_TRUE(
        g_errorLines[0].endsWith(QStringLiteral(" compress log command:  ") + archiver.path
                                 + QStringLiteral(" a Tev_Browser_1.7z Tev_Browser_1.log \r\n")))
        << g_errorLines[0].toStdString();
}

TEST_F(FileDestinationTest, VarloLogsAreArchivedAndAnnouncedAfterRotation)
{
    FakeArchiver archiver;
    // Must be in place before the rotation, as archiving is started by it and not by the test.
    ASSERT_TRUE(archiver.install());
    FileDestination *file = make(data + QStringLiteral("/Tev_VarloApp"), RotateBySize, 100);
    // A connection by text is matched at run time, so both signatures must spell the signal and
    // the slot exactly.
    QObject::connect(file, SIGNAL(logRotated(QString, uint, uint, bool)), &Logger::instance(),
                     SLOT(onLogRotated(QString, uint, uint, bool)));
    QSignalSpy fromDestination(file, &Destination::logRotated);
    QSignalSpy fromLogger(&Logger::instance(), &Logger::logRotated);

    file->write(lineOf(100), Info); // rotates; archiving follows 500 ms later
    EXPECT_EQ(fromDestination.count(), 0);
    // Runs the event loop while waiting, which the delayed archiving needs; a plain sleep would
    // not let it happen.
    ASSERT_TRUE(fromDestination.wait(5000));
    ASSERT_EQ(fromDestination.count(), 1);
    const QString name = fromDestination.at(0).at(0).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Tev_VarloApp_\d{4}-\d\d-\d\d-\d{9}\.7z$)"))
                    .match(name)
                    .hasMatch())
        << name.toStdString();
    EXPECT_GT(fromDestination.at(0).at(2).toUInt(), 0u);
    EXPECT_TRUE(fromDestination.at(0).at(3).toBool());
    // The fake archiver copies, so the archive holds the rotated log as it was: 3 bytes of mark
    // and the 100-byte line.
    EXPECT_EQ(readFile(data + QLatin1Char('/') + name), lineOf(100).toUtf8().prepend(kBom));
    EXPECT_EQ(rotatedLogs(QStringLiteral("Tev_VarloApp_")), QStringList{ name });
    // The Logger passes the destination's signal on through the slot connected above.
    ASSERT_EQ(fromLogger.count(), 1);
    EXPECT_EQ(fromLogger.at(0).at(0).toString(), name);
}

// The logs are the user's alone whatever the umask: the folder the first line creates, the live
// log, the rotated ones, and a live log that an earlier version left readable by others.
TEST_F(FileDestinationTest, TheFolderAndEveryLogAreTheUsersAlone)
{
    // With this umask, files created with default modes would be readable by everyone, so the
    // strict modes below must come from the logging code.
    const tevtest::ScopedUmask umask(022);
    FileDestination *file = make(data + QStringLiteral("/Tev_Browser"), RotateBySize, 1000);
    // The count goes 600, 1200, so the second and fourth lines rotate and the fifth starts a live
    // log again.
    for (int i = 0; i < 5; ++i)
        file->write(lineOf(600), Error);
    ASSERT_FALSE(rotatedLogs().isEmpty());
    EXPECT_EQ(tevtest::modeOf(data), 0700);
    // Folders must be 0700 and files 0600; an empty result means no entry differs.
    EXPECT_EQ(tevtest::modesOtherThan(tevtest::entriesUnder(data), 0700, 0600), "");

    // Closes the live log before its mode is changed by hand, and leaves make() no old destination
    // to shut down.
    file->deinit();
    destination.reset();
    // A live log left readable by all, as earlier versions made it (made here: the rotations
    // above need not have left one).
    {
        // Append creates the file if it is missing and keeps its content if it is there.
        QFile old(live());
        ASSERT_TRUE(old.open(QIODevice::Append));
    }
    ASSERT_TRUE(QFile::setPermissions(live(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    make(data + QStringLiteral("/Tev_Browser"))->write(QStringLiteral("again\r\n"), Error);
    // The mode was 0644 before; opening an existing log has to tighten it, not just creating a new
    // one.
    EXPECT_EQ(tevtest::modeOf(live()), 0600);
}
