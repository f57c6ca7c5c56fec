/*
 * Checks that the temporary user folder redirects the home and application data paths while it
 * lives, then restores HOME and removes its contents when destroyed.
 */
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(TestUserDataDir, RedirectsPerUserFoldersAndRestoresThem)
{
    const QByteArray homeBefore = qgetenv("HOME");
    // Declared outside the block so that the path can still be tested after the folder object is
    // gone.
    QString dataPath;
    {
        tevtest::TestUserDataDir dir;
        ASSERT_TRUE(dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("mendra"));
        QCoreApplication::setApplicationName(QStringLiteral("TEV"));
        dataPath = dir.appDataPath();
        EXPECT_TRUE(dataPath.startsWith(dir.path())) << dataPath.toStdString();
        EXPECT_TRUE(dataPath.endsWith(QStringLiteral("mendra/TEV")));
        EXPECT_TRUE(QDir::homePath().startsWith(dir.path()));
        EXPECT_TRUE(QDir().mkpath(dataPath));
    }
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
    EXPECT_FALSE(QDir(dataPath).exists());
}
