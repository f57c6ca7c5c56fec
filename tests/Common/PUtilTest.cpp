/*
 * Exercises the PUtil singleton: environment access, choice of a local address, text conversion,
 * random letters, disk space, and file operations on real files. The file tests share a fixture
 * that gives each test a fresh temporary folder and small helpers to write and read in it. Many
 * cases place symbolic links among the files to fix which operations follow a link and which treat
 * it as an entry of its own. Results are checked on the disk as well as by return value, since a
 * true result does not always mean that everything was done.
 */
#include "PUtil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PUtilFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // A failed ASSERT leaves only this helper, not the calling test, and it needs the void return
    // type.
    void write(const QString &name, const QByteArray &content)
    {
        // Creates missing parent folders first, so a name such as sub/deeper/c can be written
        // directly.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // The marker text lets a comparison tell a missing file from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir m_dir;
    PUtil *util = PUtil::instance();
};

} // namespace

TEST(PUtilTest, EnvironmentVariables)
{
    PUtil *util = PUtil::instance();
    util->putEnv("TEV_PUTIL_TEST", QString::fromUtf8("\xe4\xb8\xad x"));
    EXPECT_EQ(util->getEnv("TEV_PUTIL_TEST"), QString::fromUtf8("\xe4\xb8\xad x"));
    // Reading the raw bytes shows that the variable is stored as UTF-8; a round trip through
    // getEnv alone would not prove that.
    EXPECT_EQ(qgetenv("TEV_PUTIL_TEST"), QByteArray("\xe4\xb8\xad x"));
    util->putEnv("TEV_PUTIL_TEST", "replaced");
    EXPECT_EQ(util->getEnv("TEV_PUTIL_TEST"), "replaced");
    util->putEnv("TEV_PUTIL_TEST", "");
    EXPECT_EQ(util->getEnv("TEV_PUTIL_TEST"), "");
    // Removes the variable for later tests. An unset variable reads the same as an empty one, so
    // getEnv cannot tell them apart.
    qunsetenv("TEV_PUTIL_TEST");
    EXPECT_EQ(util->getEnv("TEV_PUTIL_TEST"), "");
    EXPECT_TRUE(util->getEnv("TEV_PUTIL_TEST").isEmpty());
}

TEST(PUtilTest, FirstUsableIPv4)
{
    using A = QHostAddress;
    struct Case
    {
        QList<QHostAddress> addresses;
        const char *expected;
    } cases[] = {
        { {}, "127.0.0.1" },
        { { A("127.0.0.1"), A("169.254.3.4"), A("::1"), A("fe80::1"), A("2001:db8::5") },
          "127.0.0.1" },
        { { A("127.0.0.1"), A("2001:db8::5"), A("169.254.0.1"), A("10.1.2.3"), A("192.168.0.9") },
          "10.1.2.3" },
        { { A("169.25.0.1") }, "169.25.0.1" },
        { { A("127.8.9.1"), A("172.16.0.4") }, "172.16.0.4" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PUtil::firstUsableIPv4(c.addresses), c.expected);

    // The address depends on the machine, so only its family can be checked.
    const QHostAddress local(PUtil::instance()->getLocalHostIP());
    EXPECT_EQ(local.protocol(), QAbstractSocket::IPv4Protocol);
    EXPECT_EQ(PUtil::instance()->getNetIP(), "0.0.0.0");
}

TEST(PUtilTest, VariantToString)
{
    PUtil *util = PUtil::instance();
    QVariant null;
    QVariant number(42);
    QVariant text(QStringLiteral("ab\xe9"));
    // The length is given because the text would otherwise end at the NUL. The conversion does
    // stop there, so five characters come back as "ab".
    QVariant withNul(QString::fromLatin1("ab\0cd", 5));
    QVariant list(QVariantList{ 1, 2 });
    EXPECT_EQ(util->qVariant2String(null, "dflt"), "dflt");
    EXPECT_EQ(util->qVariant2String(number, "dflt"), "42");
    EXPECT_EQ(util->qVariant2String(text, "dflt"), "ab\xe9");
    EXPECT_EQ(util->qVariant2String(withNul, "dflt"), "ab");
    // A list has no single text form, so it falls back to the default just as a null variant does.
    EXPECT_EQ(util->qVariant2String(list, "dflt"), "dflt");
}

TEST(PUtilTest, RandomString)
{
    EXPECT_EQ(PUtil::getRandomString(0), "");
    // A negative length is treated like zero and not as an error.
    EXPECT_EQ(PUtil::getRandomString(-3), "");
    const QString text = PUtil::getRandomString(500);
    ASSERT_EQ(text.size(), 500);
    for (const QChar c : text)
        EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) << c.unicode();
}

TEST_F(PUtilFilesTest, CalFileMd5)
{
    write("empty", "");
    QByteArray big(25000, 'x');
    // The cast keeps the low eight bits, so the content runs through all byte values instead of
    // repeating one letter.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    write("big", big);
    // This is the MD5 of no bytes at all. An empty file therefore has a digest, and an empty
    // result stands for failure, as with the missing file and the folder below.
    EXPECT_EQ(util->calFileMd5(path("empty")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(util->calFileMd5(path("big")),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(util->calFileMd5(path("missing")), "");
    EXPECT_EQ(util->calFileMd5(m_dir.path()), "");
}

TEST_F(PUtilFilesTest, DirFileSize)
{
    write("a", QByteArray(100, 'a'));
    write("sub/b", QByteArray(20, 'b'));
    write("sub/deeper/c", QByteArray(3, 'c'));
    write(".hidden", QByteArray(1000, 'h'));
    write("sub/.hiddendir/d", QByteArray(1000, 'd'));
    // Each size is distinct, so a wrongly counted entry shows in the total. The right sum for sub
    // is 20 + 3 + 100 = 123; following the folder link would add 7000 and the hidden folder 1000.
    write("outside/e", QByteArray(7000, 'e'));
    ASSERT_TRUE(QFile::link(path("a"), path("sub/link-to-a"))); // counts 100
    ASSERT_TRUE(QFile::link(path("outside"), path("sub/link-to-outside"))); // not followed
    EXPECT_EQ(util->getDirFileSize(path("sub")), 20 + 3 + 100);
    // A missing folder gives 0, the same as an empty one.
    EXPECT_EQ(util->getDirFileSize(path("missing")), 0);
}

TEST_F(PUtilFilesTest, CopyFileToPath)
{
    write("src.txt", "source");
    write("existing.txt", "old");

    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), path("copy.txt"), false));
    EXPECT_EQ(read("copy.txt"), "source");

    // An existing target is kept without the overwrite flag and replaced with it.
    EXPECT_FALSE(util->copyFileToPath(path("src.txt"), path("existing.txt"), false));
    EXPECT_EQ(read("existing.txt"), "old");
    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), path("existing.txt"), true));
    EXPECT_EQ(read("existing.txt"), "source");

    // The missing source is noticed even with the overwrite flag, and no empty target is left
    // behind.
    EXPECT_FALSE(util->copyFileToPath(path("missing.txt"), path("x.txt"), true));
    EXPECT_FALSE(QFile::exists(path("x.txt")));

    // The same file under another spelling, even with the overwrite flag, is left alone.
    QString backslashed = path("src.txt");
    backslashed.replace('/', '\\');
    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), backslashed, true));
    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), m_dir.path() + "/./src.txt", true));
    ASSERT_TRUE(QFile::link(path("src.txt"), path("alias.txt")));
    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), path("alias.txt"), true));
    EXPECT_EQ(read("src.txt"), "source");

    // File names differ by case on Linux: that is a real copy.
    EXPECT_TRUE(util->copyFileToPath(path("src.txt"), path("SRC.txt"), false));
    EXPECT_EQ(read("SRC.txt"), "source");
}

TEST_F(PUtilFilesTest, DeleteFileOrFolder)
{
    write("file", "x");
    write("tree/a", "a");
    write("tree/sub/b", "b");
    write("outside/keep", "keep");
    ASSERT_TRUE(QFile::link(path("outside"), path("tree/sub/link")));
    // The target never existed, so an existence check that follows links would miss this entry,
    // and the folder could not be removed while it remained.
    ASSERT_TRUE(QFile::link(path("gone"), path("tree/broken")));

    EXPECT_FALSE(util->deleteFileOrFolder(QString()));
    EXPECT_FALSE(util->deleteFileOrFolder(path("missing")));

    EXPECT_TRUE(util->deleteFileOrFolder(path("file")));
    EXPECT_FALSE(QFile::exists(path("file")));

    EXPECT_TRUE(util->deleteFileOrFolder(path("tree")));
    EXPECT_FALSE(QFileInfo::exists(path("tree")));
    EXPECT_EQ(read("outside/keep"), "keep"); // the link was removed, not followed

    // Hidden entries are not listed: they and their folder stay; the result is still true.
    write("hidden/.dot", "d");
    write("hidden/visible", "v");
    EXPECT_TRUE(util->deleteFileOrFolder(path("hidden")));
    EXPECT_TRUE(QFile::exists(path("hidden/.dot")));
    EXPECT_FALSE(QFile::exists(path("hidden/visible")));

    // A link given as the path is removed as a link.
    ASSERT_TRUE(QFile::link(path("outside"), path("dirlink")));
    EXPECT_TRUE(util->deleteFileOrFolder(path("dirlink")));
    // Asks about the link itself, because exists() would look through it at the target.
    EXPECT_FALSE(QFileInfo(path("dirlink")).isSymLink());
    EXPECT_EQ(read("outside/keep"), "keep");
}

TEST_F(PUtilFilesTest, SaveContentAsFile)
{
    EXPECT_TRUE(util->saveContentAsFile(path("out.txt"), "first", false));
    EXPECT_EQ(read("out.txt"), "first");
    EXPECT_FALSE(util->saveContentAsFile(path("out.txt"), "second", false));
    EXPECT_EQ(read("out.txt"), "first");
    // The new text is shorter than the old one, so this also proves truncation: without it the
    // file would read "2ndst".
    EXPECT_TRUE(util->saveContentAsFile(path("out.txt"), "2nd", true));
    EXPECT_EQ(read("out.txt"), "2nd");

    // Files that cannot be written give false.
    EXPECT_FALSE(util->saveContentAsFile(path("no/such/folder/out.txt"), "x", true));
    EXPECT_FALSE(util->saveContentAsFile(m_dir.path(), "x", true));
    // This Linux device can be opened but refuses data for lack of space, so the result has to
    // take the write itself into account, not just the opening.
    if (QFile::exists("/dev/full")) {
        EXPECT_FALSE(util->saveContentAsFile("/dev/full", QString(100000, 'x'), true));
    }
}

TEST(PUtilTest, DiskFreeSpace)
{
    PUtil *util = PUtil::instance();
    // An unknown path gives 0, which a caller cannot tell from a full disk.
    EXPECT_EQ(util->getDiskFreeSpace("/no/such/mount/point"), 0);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (volume.isValid() && volume.isReady() && volume.isReadOnly()) {
            bool writableTwin = false; // another writable mount on the same root
            for (const QStorageInfo &other : QStorageInfo::mountedVolumes())
                writableTwin |= other.rootPath() == volume.rootPath() && !other.isReadOnly();
            if (!writableTwin) {
                // Nothing can be stored on a read-only volume, so its free space is reported as 0
                // whatever the file system says.
                EXPECT_EQ(util->getDiskFreeSpace(volume.rootPath()), 0)
                    << volume.rootPath().toStdString();
            }
        }
    }
    const QStorageInfo root = QStorageInfo::root();
    if (root.isValid() && root.isReady() && !root.isReadOnly()) {
        // The result is in units of 1048576 bytes. The tolerance of 64 allows for other programs
        // writing between the two readings.
        const qint64 expected = root.bytesFree() / 1048576;
        EXPECT_NEAR(double(util->getDiskFreeSpace("/")), double(expected), 64.0);
    }
}
