// The program's private folders and files: 0700 and 0600 whatever the umask; what the program
// did not make keeps its mode.
#include "PPrivateFiles.h"

#include "FileModes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tevtest::modeOf;
using tevtest::ScopedUmask;

namespace {

// Each test gets a temporary folder of its own, removed with the fixture, so modes set by one test
// cannot affect another.
class PPrivateFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString at(const char *relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    QTemporaryDir dir;
};

TEST_F(PPrivateFilesTest, FoldersAreMadeOrTightenedTo0700WhateverTheUmask)
{
    // 022 is a common mask, 0 would let every bit through, and 0777 would strip even the owner's
    // bits. A result of 0700 under all three cannot come from the mask.
    for (const mode_t mask : { 022, 0, 0777 }) {
        SCOPED_TRACE(mask);
        const ScopedUmask umask(mask);
        // Clears what the previous mask left, so that the levels below are missing again and
        // really get created.
        QDir(at("share")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(at("share")));
        // This is 0705, a mode that neither these masks nor makeFolder would produce, so finding
        // it later proves the parent was left alone.
        ASSERT_TRUE(QFile::setPermissions(at("share"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                              | QFileDevice::ExeOther));

        // Every missing level is made 0700; the existing parent keeps its mode.
        ASSERT_TRUE(PPrivateFiles::makeFolder(at("share/mendra/TEV/web")));
        for (const char *level : { "share/mendra", "share/mendra/TEV", "share/mendra/TEV/web" })
            EXPECT_EQ(modeOf(at(level)), 0700) << level;
        EXPECT_EQ(modeOf(at("share")), 0705);

        // A folder of an earlier version is tightened; again is harmless.
        ASSERT_TRUE(QFile::setPermissions(at("share/mendra/TEV"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup));
        EXPECT_TRUE(PPrivateFiles::makeFolder(at("share/mendra/TEV")));
        // A trailing slash names the same folder and must not make the call fail.
        EXPECT_TRUE(PPrivateFiles::makeFolder(at("share/mendra/TEV/")));
        EXPECT_EQ(modeOf(at("share/mendra/TEV")), 0700);
    }
}

TEST_F(PPrivateFilesTest, AFileInThePlaceOfAFolderIsNoFolderAndKeepsItsMode)
{
    QFile blocker(at("web"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QFile::setPermissions(
        at("web"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    EXPECT_FALSE(PPrivateFiles::makeFolder(at("web")));
    // A path that leads through a file cannot be created either.
    EXPECT_FALSE(PPrivateFiles::makeFolder(at("web/sub")));
    EXPECT_EQ(modeOf(at("web")), 0604);
}

TEST_F(PPrivateFilesTest, AppendingCreates0600AndKeepsTheModeOfAnExistingFile)
{
    // With no mask to help, the 0600 below has to come from openForAppend itself.
    const ScopedUmask umask(0);
    {
        // The inner scope closes the file, so its text is on disk before the mode is read and the
        // file is opened again.
        QFile file(at("log.txt"));
        ASSERT_TRUE(PPrivateFiles::openForAppend(file));
        file.write("one\n");
    }
    EXPECT_EQ(modeOf(at("log.txt")), 0600);
    ASSERT_TRUE(QFile::setPermissions(
        at("log.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    {
        QFile file(at("log.txt"));
        ASSERT_TRUE(PPrivateFiles::openForAppend(file));
        file.write("two\n");
    }
    EXPECT_EQ(modeOf(at("log.txt")), 0640);
    QFile file(at("log.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Both lines are there, so the second opening kept the earlier content.
    EXPECT_EQ(file.readAll(), QByteArray("one\ntwo\n"));

    // Unlike makeFolder, openForAppend does not create the missing folder; it fails.
    QFile nowhere(at("missing/log.txt"));
    EXPECT_FALSE(PPrivateFiles::openForAppend(nowhere));
}

TEST_F(PPrivateFilesTest, RestrictingAFileMakesIt0600)
{
    QFile file(at("WMS.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file starts at 0444, so reaching 0600 takes both adding the owner's write bit and
    // dropping the read bits of group and others.
    ASSERT_TRUE(QFile::setPermissions(
        at("WMS.png"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_TRUE(PPrivateFiles::restrictFile(at("WMS.png")));
    EXPECT_EQ(modeOf(at("WMS.png")), 0600);
    // A missing file is reported as a failure.
    EXPECT_FALSE(PPrivateFiles::restrictFile(at("missing.png")));
}

} // namespace
