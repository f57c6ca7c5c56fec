#include "PConfigUtility.h"

#include "FileModes.h"
#include "OutputCapture.h"
#include "SettingsReports.h"
#include "TestUserDataDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A fresh per-user data folder with the program's names, and the cached path forgotten, so
// each test computes it anew inside its own folder.
class PConfigUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names are process-wide, so TearDown puts them back for the tests that follow.
        savedName = QCoreApplication::applicationName();
        savedOrganisation = QCoreApplication::organizationName();
        QCoreApplication::setApplicationName(QStringLiteral("TEV"));
        QCoreApplication::setOrganizationName(QStringLiteral("mendra"));
        PConfigUtility::CONFIG_FILEPATH.clear();
        ASSERT_TRUE(userData.isValid());
        filePath = userData.appDataPath() + "/TevConfig.ini";
    }
    void TearDown() override
    {
        PConfigUtility::CONFIG_FILEPATH.clear();
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setOrganizationName(savedOrganisation);
    }

    // Built before SetUp and destroyed after TearDown, so the folder exists for the whole test.
    tevtest::TestUserDataDir userData;
    QString filePath;
    QString savedName, savedOrganisation;
};

} // namespace

TEST_F(PConfigUtilityTest, KeysAndCachedPath)
{
    EXPECT_EQ(PConfigUtility::KEY_BASEINFO_TAG, "Tag");
    EXPECT_EQ(PConfigUtility::KEY_BASEINFO_WAREHOUSEID, "WarehouseId");
    EXPECT_EQ(PConfigUtility::KEY_BASEINFO_SMART_SWITCH, "smartSwitch");
    EXPECT_TRUE(PConfigUtility::getConfigFilePath());
    EXPECT_EQ(PConfigUtility::CONFIG_FILEPATH, filePath);
    // Computed once: a later change of the data location does not move it.
    QCoreApplication::setApplicationName(QStringLiteral("Other"));
    EXPECT_TRUE(PConfigUtility::getConfigFilePath());
    EXPECT_EQ(PConfigUtility::CONFIG_FILEPATH, filePath);
}

TEST_F(PConfigUtilityTest, MissingValuesReadAsNull)
{
    EXPECT_TRUE(PConfigUtility::getBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG).isNull());
    EXPECT_FALSE(QFile::exists(filePath)) << "reading creates no file";

    ASSERT_TRUE(QDir().mkpath(userData.appDataPath()));
    {
        // The inner scope matters: QSettings writes pending changes when destroyed, so the file is
        // on disk before the read below.
        QSettings other(filePath, QSettings::IniFormat);
        other.setValue("/Main/LogLevel", "TRACE");
    }
    EXPECT_TRUE(PConfigUtility::getBaseInfoConfigValue("Tag").isNull()) << "no BaseInfo group";
}

TEST_F(PConfigUtilityTest, WrittenValuesReachTheFileAndTheNextRead)
{
    ASSERT_FALSE(QFile::exists(filePath));
    EXPECT_TRUE(PConfigUtility::setBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG, "sg"));
    ASSERT_TRUE(QFile::exists(filePath)) << "the missing file (and its folder) is created";
    {
        QSettings other(filePath, QSettings::IniFormat);
        EXPECT_EQ(other.childGroups(), QStringList({ "BaseInfo" }));
        EXPECT_EQ(other.value("BaseInfo/Tag").toString(), "sg");
    }
    EXPECT_EQ(PConfigUtility::getBaseInfoConfigValue("Tag").toString(), "sg");
    EXPECT_TRUE(PConfigUtility::getBaseInfoConfigValue("tag").isNull()) << "keys are case-sensitive";

    // Differs from the stored key in case alone, so it must add a second entry and leave "sg"
    // under "Tag".
    PConfigUtility::setBaseInfoConfigValue("tag", "ru");
    EXPECT_EQ(PConfigUtility::getBaseInfoConfigValue("Tag").toString(), "sg");
    EXPECT_EQ(PConfigUtility::getBaseInfoConfigValue("tag").toString(), "ru");

    // A value written by another settings object on the same file is seen at once.
    {
        QSettings other(filePath, QSettings::IniFormat);
        other.setValue("BaseInfo/Tag", "cn");
    }
    EXPECT_EQ(PConfigUtility::getBaseInfoConfigValue("Tag").toString(), "cn");
}

TEST_F(PConfigUtilityTest, AFileThatCannotBeReadIsNeitherReadNorReplaced)
{
    ASSERT_TRUE(QDir().mkpath(filePath));
    tevtest::OutputCapture err(2);
    EXPECT_TRUE(PConfigUtility::getBaseInfoConfigValue("Tag").isNull());
    EXPECT_FALSE(PConfigUtility::setBaseInfoConfigValue("Tag", "sg"));
    const std::string output = err.stop();
    EXPECT_EQ(tevtest::settingsReports(output, filePath).size(), 1) << output;
    EXPECT_TRUE(QFileInfo(filePath).isDir());
}

// Two threads start with no cached path and write and read at once.
TEST_F(PConfigUtilityTest, TwoThreadsWritingAndReading)
{
    std::atomic<bool> go{ false };
    std::atomic<int> wrongReads{ 0 };
    // Each thread owns one key but both share the file, so a write that put back an old copy of
    // the other's key would show as a wrong read.
    auto worker = [&](const QString &key, const QString &prefix) {
        // Spins until both threads exist, so their first calls fall close together while the path
        // is still empty.
        while (!go.load()) {
        }
        for (int i = 0; i < 150; ++i) {
            const QString value = prefix + QString::number(i);
            PConfigUtility::setBaseInfoConfigValue(key, value);
            if (PConfigUtility::getBaseInfoConfigValue(key).toString() != value)
                ++wrongReads;
        }
    };
    std::thread first(worker, QStringLiteral("Tag"), QStringLiteral("t"));
    std::thread second(worker, QStringLiteral("WarehouseId"), QStringLiteral("w"));
    go = true;
    first.join();
    second.join();

    EXPECT_EQ(wrongReads.load(), 0);
    EXPECT_EQ(PConfigUtility::CONFIG_FILEPATH, filePath);
    QSettings other(filePath, QSettings::IniFormat);
    // The loop ends at i = 149, so the last values are t149 and w149; losing either key's final
    // write fails here.
    EXPECT_EQ(other.value("BaseInfo/Tag").toString(), "t149");
    EXPECT_EQ(other.value("BaseInfo/WarehouseId").toString(), "w149");
}

// Whatever the umask, a settings file the program creates (and its folder) is the user's alone;
// one prepared outside the program keeps its mode.
TEST_F(PConfigUtilityTest, ACreatedFileIs0600AndAPreparedOneKeepsItsMode)
{
    const tevtest::ScopedUmask umask(022);
    ASSERT_TRUE(PConfigUtility::setBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG, "sg"));
    EXPECT_EQ(tevtest::modeOf(filePath), 0600);
    EXPECT_EQ(tevtest::modeOf(userData.appDataPath()), 0700);

    ASSERT_TRUE(QFile::setPermissions(filePath,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(PConfigUtility::setBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG, "ru"));
    EXPECT_EQ(tevtest::modeOf(filePath), 0644);
    EXPECT_EQ(PConfigUtility::getBaseInfoConfigValue(PConfigUtility::KEY_BASEINFO_TAG).toString(),
              "ru");
}
