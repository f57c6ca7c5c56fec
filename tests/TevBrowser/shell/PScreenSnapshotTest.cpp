// The assistant's screenshot file: replaced in one step, and kept as it was when the new picture
// cannot be written whole.
#include "PScreenSnapshot.h"

#include "ScopedEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PScreenSnapshot, SavesTheScreenAndKeepsTheOldPictureOnAFullDisk)
{
    QTemporaryDir data;
    tevtest::ScopedEnv home("XDG_DATA_HOME", data.path().toUtf8());
    ASSERT_TRUE(PScreenSnapshot::save());
    const QImage first(PScreenSnapshot::filePath(), "PNG");
    EXPECT_FALSE(first.isNull());
    const QByteArray old = contents(PScreenSnapshot::filePath());

    // No file may grow: the picture (a few KiB of a plain screen, all in the write buffer) fails
    // only when it is flushed.
    struct rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit none = { 0, before.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    const bool saved = PScreenSnapshot::save();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(contents(PScreenSnapshot::filePath()), old);
    EXPECT_EQ(QDir(QFileInfo(PScreenSnapshot::filePath()).path())
                  .entryList({ QStringLiteral("snapshot.png.*") }),
              QStringList());
}

} // namespace
