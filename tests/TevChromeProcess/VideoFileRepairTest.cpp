/*
 * Runs the video repair against small shell scripts and checks both its result and its traces on
 * disk. A repair goes through two tools in turn: recovery turns the damaged recording into a raw
 * stream inside a work folder, and the converter turns that stream into the new file. Each script
 * logs its working folder and arguments before acting, so the tests can tell which tools ran and
 * with what. Most tests then list the folders, because success and failure alike must leave no
 * work folder behind.
 */
#include "PVideoFileRepair.h"

#include "ScopedEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The marker keeps a missing file apart from an empty one. A missing log thus reads as the single
// line "<missing>" and fails the size checks.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// One line per entry: the working directory first, then every argument.
QStringList readRecord(const QString &path)
{
    QString text = QString::fromUtf8(readFile(path));
    // Without this the final newline would add an empty entry: "a\nb\n" would split into three
    // parts instead of two.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// pwd is written with `>`, which starts the log afresh, and the arguments are appended. A log
// therefore describes the last run only, with one line more than the tool had arguments.
const char kRecordArgs[]
    = "pwd > \"$LOG\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$LOG\"; done\n";

// Stub tools in a temporary folder: each records its working directory and argv, then does what
// the test asked of it.
class VideoRepairFixture : public ::testing::Test
{
protected:
    // Prepares a toolset with which a repair succeeds; tests then change single parts of it. The
    // converter's working folder is created because a process cannot be started in a folder that
    // does not exist.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_tools.headerFolder = path("tools/videohdr");
        m_tools.converterWorkingDir = path("app");
        m_tools.timeoutMs = 5000;
        QDir().mkpath(m_tools.converterWorkingDir);
        writeFile(m_tools.headerFolder + "/video.hdr", "general\n");
        // Recovery: writes the header it found in its working folder as the stream.
        setRecover("cat video.hdr > \"$2\"\n");
        // Converter: copies the stream (the argument after -i) into the output (last argument).
        setConverter(
            "in=\"$4\"; for out; do :; done\n{ cat \"$in\"; echo converted; } > \"$out\"\n");
    }

    QString path(const QString &relative) const { return m_root.filePath(relative); }

    void writeScript(const QString &file, const QString &log, const QByteArray &body)
    {
        // The recording lines come before the body, so the log exists even when the body fails,
        // hangs or kills itself.
        writeFile(file, "#!/bin/sh\nLOG='" + log.toUtf8() + "'\n" + kRecordArgs + body);
        QFile::setPermissions(
            file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Sets the tool's path again as well as its content, so a later call brings back a tool whose
    // path a test has cleared. setConverter does the same.
    void setRecover(const QByteArray &body)
    {
        m_tools.recoverTool = path("tools/recover_mp4.exe");
        writeScript(m_tools.recoverTool, path("recover.log"), body);
    }
    void setConverter(const QByteArray &body)
    {
        m_tools.converter = path("bin/ffmpeg");
        writeScript(m_tools.converter, path("convert.log"), body);
    }
    QStringList recoverRecord() const { return readRecord(path("recover.log")); }
    QStringList convertRecord() const { return readRecord(path("convert.log")); }
    // The log is the sign that a script was started, so a test that asks about one run among
    // several must delete the old log first.
    bool ran(const char *log) const { return QFileInfo::exists(path(QString::fromLatin1(log))); }

    // Entries of a folder, to show that a repair left nothing behind.
    static QStringList entries(const QString &folder)
    {
        // Hidden entries are included so that leftovers starting with a dot are seen, and sorting
        // by name gives the lists a fixed order to compare with.
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
    }

    bool repair(const QString &mp4, const QString &fixed)
    {
        // A new repairer for each call picks up whatever the test has changed in m_tools since the
        // last one.
        PVideoFileRepair repairer(m_tools);
        return repairer.repair(mp4, fixed);
    }

    QTemporaryDir m_root;
    PVideoFileRepair::Tools m_tools;
};

TEST_F(VideoRepairFixture, RepairsIntoFixedFileAndRunsBothToolsAsDocumented)
{
    const QString mp4 = path("cam/clip.mp4");
    const QString fixed = path("out/fixed.mp4");
    writeFile(mp4, "damaged");
    QDir().mkpath(path("out"));

    ASSERT_TRUE(repair(mp4, fixed));
    // "general" is the header that the recovery script copied into the stream, and "converted" is
    // the line the converter added. Together they show that the output of the first tool reached
    // the second.
    EXPECT_EQ(readFile(fixed), QByteArray("general\nconverted\n"));
    EXPECT_EQ(readFile(mp4), QByteArray("damaged"));

    const QStringList recover = recoverRecord();
    ASSERT_EQ(recover.size(), 3);
    // The work folder's name has a part that cannot be predicted, so it is taken from the log: the
    // recovery tool runs inside that folder.
    const QString work = recover[0];
    EXPECT_EQ(QFileInfo(work).absolutePath(), path("out")) << "work folder beside the target";
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith("clip.")) << work.toStdString();
    EXPECT_EQ(recover[1], mp4);
    EXPECT_EQ(recover[2], work + "/recovered.h264");

    const QStringList convert = convertRecord();
    // The stream comes right after -i as the fourth argument and the output is last, which is what
    // the converter script in SetUp relies on.
    EXPECT_EQ(convert,
              (QStringList{ m_tools.converterWorkingDir, "-r", "10", "-i", work + "/recovered.h264",
                            "-c:v", "copy", work + "/clip.mp4" }));

    EXPECT_FALSE(QFileInfo::exists(work)) << "work folder removed";
    EXPECT_EQ(entries(path("out")), QStringList{ "fixed.mp4" });
    EXPECT_EQ(entries(path("cam")), QStringList{ "clip.mp4" });
}

TEST_F(VideoRepairFixture, ModelHeaderChosenOnlyForFileNamesOf47And48Characters)
{
    writeFile(m_tools.headerFolder + "/videoABCD.hdr", "model ABCD\n");
    struct Case
    {
        int length;
        const char *model;
        const char *header;
    };
    // Lengths 46 and 49 test both edges of the range. WXYZ has a valid length but no videoWXYZ.hdr
    // in the folder, so the repair falls back to the general header.
    const Case cases[] = {
        { 46, "ABCD", "general" }, { 47, "ABCD", "model ABCD" }, { 48, "ABCD", "model ABCD" },
        { 49, "ABCD", "general" }, { 47, "WXYZ", "general" },
    };
    for (const Case &c : cases) {
        // Model code at positions 39..42, then ".mp4" where the length leaves room for it.
        QString name = QString(39, QLatin1Char('n')) + QString::fromLatin1(c.model);
        // Prefix and model take 43 characters. Length 46 leaves 3, filled with "mp4" without a
        // dot; 47 leaves exactly ".mp4"; 48 and 49 put one or two 't' before it.
        const int rest = c.length - name.size();
        name
            += rest >= 4 ? QString(rest - 4, QLatin1Char('t')) + ".mp4" : QString("mp4").left(rest);
        ASSERT_EQ(name.size(), c.length);
        // The model is read from the name alone, so WXYZ is returned although no header exists for
        // it.
        EXPECT_EQ(PVideoFileRepair::modelOf(name),
                  c.length == 47 || c.length == 48 ? QString::fromLatin1(c.model) : QString());

        const QString mp4 = path("cam/" + name);
        const QString fixed = path(QStringLiteral("fixed-%1-%2.mp4").arg(c.length).arg(c.model));
        writeFile(mp4, "damaged");
        ASSERT_TRUE(repair(mp4, fixed)) << c.length;
        EXPECT_EQ(readFile(fixed), QByteArray(c.header) + "\nconverted\n")
            << "length " << c.length << " model " << c.model;
    }
}

TEST_F(VideoRepairFixture, ReplacesExistingTargetAndTheDamagedFileItself)
{
    const QString mp4 = path("cam/clip.mp4");
    const QString fixed = path("cam/other.mp4");
    writeFile(mp4, "damaged");
    writeFile(fixed, "old");
    ASSERT_TRUE(repair(mp4, fixed));
    EXPECT_EQ(readFile(fixed), QByteArray("general\nconverted\n"));

    // Input and target are the same path here, so the finished file must take the place of the
    // recording it was made from.
    ASSERT_TRUE(repair(mp4, mp4));
    EXPECT_EQ(readFile(mp4), QByteArray("general\nconverted\n"));
    EXPECT_EQ(entries(path("cam")), (QStringList{ "clip.mp4", "other.mp4" }));
}

TEST_F(VideoRepairFixture, FailuresKeepTheOriginalsAndLeaveNothingBehind)
{
    struct Case
    {
        const char *what;
        const char *recover; // null: tool not installed
        const char *convert; // null: tool not installed
        bool converterRuns;
    };
    // An exit code of 0 is not enough for success: the third case exits cleanly without output and
    // the second leaves an empty file. The first and fourth do write data but end badly, and that
    // data must not reach the target.
    const Case cases[] = {
        { "converter exits non-zero", "cat video.hdr > \"$2\"\n",
          "for out; do :; done\necho partial > \"$out\"\nexit 1\n", true },
        { "converter writes an empty file", "cat video.hdr > \"$2\"\n",
          "for out; do :; done\n: > \"$out\"\n", true },
        { "converter writes nothing", "cat video.hdr > \"$2\"\n", "exit 0\n", true },
        { "converter killed by a signal", "cat video.hdr > \"$2\"\n",
          "for out; do :; done\necho x > \"$out\"\nkill -9 $$\n", true },
        { "recovery tool missing", nullptr, "exit 0\n", false },
        { "converter missing", "cat video.hdr > \"$2\"\n", nullptr, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed for each case, since a log left by the previous one would make ran() answer
        // true.
        QFile::remove(path("recover.log"));
        QFile::remove(path("convert.log"));
        if (c.recover)
            setRecover(c.recover);
        else
            m_tools.recoverTool.clear();
        if (c.convert)
            setConverter(c.convert);
        else
            m_tools.converter.clear();

        const QString mp4 = path("cam/clip.mp4");
        const QString fixed = path("out/fixed.mp4");
        writeFile(mp4, "damaged");
        // An older target is in place so that the test can show it is replaced only by a
        // successful repair.
        writeFile(fixed, "previous");
        EXPECT_FALSE(repair(mp4, fixed));
        EXPECT_EQ(readFile(mp4), QByteArray("damaged"));
        EXPECT_EQ(readFile(fixed), QByteArray("previous"));
        EXPECT_EQ(entries(path("out")), QStringList{ "fixed.mp4" });
        EXPECT_EQ(ran("convert.log"), c.converterRuns);
    }
}

TEST_F(VideoRepairFixture, ToolPastItsTimeoutIsKilledAndTheRepairFails)
{
    // The scripts sleep for 20 seconds against a limit of 300 ms. The 10-second bound lies well
    // between, so it fails if the tool is waited for but tolerates a slow machine.
    m_tools.timeoutMs = 300;
    const QString mp4 = path("cam/clip.mp4");
    const QString fixed = path("out/fixed.mp4");
    writeFile(mp4, "damaged");
    QDir().mkpath(path("out"));

    // exec replaces the shell with sleep, so killing the started process ends the sleep itself and
    // leaves no child running.
    setRecover("exec sleep 20\n");
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(repair(mp4, fixed));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(ran("convert.log")) << "no conversion after a recovery timeout";

    setRecover("cat video.hdr > \"$2\"\n");
    // The output already has content when the time runs out, so the failure must come from the
    // timeout and not from an empty file.
    setConverter("for out; do :; done\necho x > \"$out\"\nexec sleep 20\n");
    timer.restart();
    EXPECT_FALSE(repair(mp4, fixed));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(QFileInfo::exists(fixed));
    EXPECT_TRUE(entries(path("out")).isEmpty());
}

TEST_F(VideoRepairFixture, RefusesRelativePathsAndMissingOrNonRegularInput)
{
    writeFile(path("cam/clip.mp4"), "damaged");
    QDir().mkpath(path("cam/folder.mp4"));
    const QString fixed = path("out/fixed.mp4");
    QDir().mkpath(path("out"));
    const QString cases[][2] = {
        { "cam/clip.mp4", fixed }, // relative input
        { path("cam/clip.mp4"), "out/fixed.mp4" }, // relative target
        { path("cam/none.mp4"), fixed }, // missing input
        { path("cam/folder.mp4"), fixed }, // a folder
        { "", fixed },
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(repair(c[0], c[1])) << c[0].toStdString() << " -> " << c[1].toStdString();
    }
    // The input and path checks come before any tool is started, and before a work folder is made
    // beside the target.
    EXPECT_FALSE(ran("recover.log"));
    EXPECT_TRUE(entries(path("out")).isEmpty());
}

TEST_F(VideoRepairFixture, ArgumentsWithSpacesAndQuotesReachToolsUnchanged)
{
    // A shell on the way would split this name at the spaces, drop the quotes and expand $x. Its
    // arrival unchanged shows that the arguments are passed one by one.
    const QString mp4 = path("my cam/\"quoted\" clip $x.mp4");
    writeFile(mp4, "damaged");
    const QString fixed = path("my cam/fixed 'one'.mp4");
    ASSERT_TRUE(repair(mp4, fixed));
    const QStringList recover = recoverRecord();
    ASSERT_EQ(recover.size(), 3);
    EXPECT_EQ(recover[1], mp4);
    // Inside the work folder the converter's output keeps the recording's own file name.
    EXPECT_EQ(convertRecord().last(), recover[0] + "/\"quoted\" clip $x.mp4");
    EXPECT_EQ(readFile(fixed), QByteArray("general\nconverted\n"));
}

TEST_F(VideoRepairFixture, LongestFileNamesStillGetAWorkFolder)
{
    // The name has 250 characters, and common Linux file systems allow 255 bytes, so little room
    // is left for adding a unique ending to it.
    const QString name = QString(246, QLatin1Char('v')) + ".mp4";
    writeFile(path("cam/" + name), "damaged");
    ASSERT_TRUE(repair(path("cam/" + name), path("cam/" + name)));
    EXPECT_EQ(readFile(path("cam/" + name)), QByteArray("general\nconverted\n"));
    EXPECT_EQ(entries(path("cam")), QStringList{ name });
}

TEST_F(VideoRepairFixture, ExistingFoldersNamedLikeTheRecordingAreLeftAlone)
{
    // A folder named after the recording (its name without ".mp4") with files of its own.
    writeFile(path("cam/clip/keep.txt"), "mine");
    writeFile(path("cam/clip.mp4"), "damaged");
    ASSERT_TRUE(repair(path("cam/clip.mp4"), path("cam/clip.mp4")));
    EXPECT_EQ(readFile(path("cam/clip/keep.txt")), QByteArray("mine"));

    // A recording named just ".mp4": its folder survives a failed repair.
    writeFile(path("cam/.mp4"), "damaged");
    setConverter("exit 3\n");
    EXPECT_FALSE(repair(path("cam/.mp4"), path("cam/.mp4")));
    // Taking ".mp4" off this name leaves nothing, so a folder path built from the rest would be
    // cam itself. The complete listing shows that cleaning up after the failure did not touch the
    // neighbours.
    EXPECT_EQ(entries(path("cam")), (QStringList{ ".mp4", "clip", "clip.mp4" }));
    EXPECT_EQ(readFile(path("cam/.mp4")), QByteArray("damaged"));
}

TEST(VideoRepairTools, InstalledToolsFollowTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath("kit/recover");
    writeFile(tool, "#!/bin/sh\n");
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString plain = dir.filePath("kit/not-executable");
    writeFile(plain, "data");

    const tevtest::ScopedEnv recover("TEV_TOOLS_RECOVERMP4", QFile::encodeName(tool));
    // A converter name that cannot be found gives an empty path, which the failure test above uses
    // to mean not installed.
    const tevtest::ScopedEnv ffmpeg("TEV_TOOLS_FFMPEG", "no-such-converter-on-this-machine");
    PVideoFileRepair::Tools tools = PVideoFileRepair::installedTools();
    EXPECT_EQ(tools.recoverTool, tool);
    // Derived from the tool's own location: kit/recover leads to kit/videohdr. The folder does not
    // exist here, so its path is given without a check.
    EXPECT_EQ(tools.headerFolder, dir.filePath("kit/videohdr"));
    EXPECT_TRUE(tools.converter.isEmpty());
    EXPECT_EQ(tools.timeoutMs, 30000);

    // The settings are read anew on each installedTools call, so the second call sees these
    // values. A file that exists but lacks execute permission counts as not installed.
    const tevtest::ScopedEnv plainRecover("TEV_TOOLS_RECOVERMP4", QFile::encodeName(plain));
    const tevtest::ScopedEnv shellFfmpeg("TEV_TOOLS_FFMPEG", "sh");
    tools = PVideoFileRepair::installedTools();
    EXPECT_TRUE(tools.recoverTool.isEmpty()) << "not executable";
    // A bare name such as "sh" is looked up among the installed programs and comes back as a full
    // path, so the result does not depend on the working folder.
    EXPECT_TRUE(QFileInfo(tools.converter).isAbsolute()) << tools.converter.toStdString();
    EXPECT_EQ(QFileInfo(tools.converter).fileName(), QString("sh"));
}

} // namespace
