#include "PInstallSettings.h"
#include "ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using tevtest::ScopedEnv;

namespace {

class PInstallSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("install.ini"));
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[LogService]\nEndpoint=http://log.example.test\nProject=tev\n"
                "[Web]\nCookieDomain=.example.test\n");
        f.close();
        m_fileEnv = std::make_unique<ScopedEnv>("TEV_SETTINGS_FILE", QFile::encodeName(m_file));
    }

    QTemporaryDir m_dir;
    QString m_file;
    std::unique_ptr<ScopedEnv> m_fileEnv;
};

} // namespace

TEST_F(PInstallSettingsTest, ReadsTheFileNamedByTheEnvironment)
{
    EXPECT_EQ(PInstallSettings::filePath(), m_file);
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogEndpoint),
              QStringLiteral("http://log.example.test"));
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::CookieDomain), QStringLiteral(".example.test"));
    EXPECT_TRUE(PInstallSettings::contains(PInstallKeys::LogProject));
}

TEST_F(PInstallSettingsTest, EnvironmentOverridesTheFileEvenWhenEmpty)
{
    {
        ScopedEnv over("TEV_LOGSERVICE_PROJECT", "fromenv");
        EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogProject), QStringLiteral("fromenv"));
    }
    {
        ScopedEnv empty("TEV_LOGSERVICE_PROJECT", "");
        EXPECT_TRUE(PInstallSettings::value(PInstallKeys::LogProject).isEmpty());
        EXPECT_TRUE(PInstallSettings::contains(PInstallKeys::LogProject));
    }
    EXPECT_EQ(PInstallSettings::value(PInstallKeys::LogProject), QStringLiteral("tev"));
}

TEST_F(PInstallSettingsTest, MissingKeyOrMissingFileGivesEmpty)
{
    EXPECT_TRUE(PInstallSettings::value(PInstallKeys::NetTimeServer).isEmpty());
    EXPECT_FALSE(PInstallSettings::contains(PInstallKeys::NetTimeServer));
    ScopedEnv gone("TEV_SETTINGS_FILE",
                   QFile::encodeName(m_dir.filePath(QStringLiteral("none.ini"))));
    EXPECT_TRUE(PInstallSettings::value(PInstallKeys::LogEndpoint).isEmpty());
}

TEST(PInstallSettings, EnvironmentNamesAndSecrets)
{
    EXPECT_EQ(PInstallSettings::environmentName(QStringLiteral("LogService/AccessKeySecret")),
              QStringLiteral("TEV_LOGSERVICE_ACCESSKEYSECRET"));
    EXPECT_TRUE(PInstallSettings::isSecret(PInstallKeys::LogAccessKeySecret));
    EXPECT_TRUE(PInstallSettings::isSecret(PInstallKeys::VideoPasswordKey));
    EXPECT_FALSE(PInstallSettings::isSecret(PInstallKeys::LogAccessKeyId));
    EXPECT_TRUE(PInstallSettings::knownKeys().contains(QStringLiteral("Web/CookieDomain")));
    for (const QString &key : PInstallSettings::knownKeys())
        EXPECT_FALSE(key.startsWith(QStringLiteral("Main/"))) << key.toStdString();
}
