// The pages' configuration answer read straight from a settings file: names that say nothing
// or only slashes name no key of the group Main, so they must not reach a top-level key.
#include "PPageConfigAnswer.h"

#include "OutputCapture.h"
#include "SettingsReports.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PPageConfigAnswerTest, NamesWithoutAKeyAreAnsweredAsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("TevConfig.ini"));
    {
        // The inner scope matters: destroying the QSettings object writes its pending values to
        // disk, so the file is complete before the first answer reads it.
        QSettings settings(file, QSettings::IniFormat);
        // QSettings drops repeated and trailing slashes, so "Main/" followed by "" or "//" would
        // become this top-level key and "outside" would be the reply.
        settings.setValue(QStringLiteral("Main"), QStringLiteral("outside"));
        settings.setValue(QStringLiteral("/Main/LogLevel"), QStringLiteral("TRACE"));
    }
    for (const char *name : { "", "/", "//", " " }) {
        SCOPED_TRACE(name);
        const QString key = QString::fromUtf8(name);
        const QString params
            = QString::fromUtf8(QJsonDocument(QJsonObject{ { QStringLiteral("keyName"), key } })
                                    .toJson(QJsonDocument::Compact));
        const QString reply = PPageConfigAnswer::answer(QStringLiteral("config"),
                                                        QStringLiteral("get"), params, file);
        const QJsonObject data
            = QJsonDocument::fromJson(reply.toUtf8()).object().value(QStringLiteral("data")).toObject();
        // The reply carries the name exactly as sent, slashes included. A reply that is not valid
        // JSON gives an empty string here and fails too.
        EXPECT_EQ(data.value(key).toString(), QStringLiteral("fasle")) << reply.toStdString();
    }
    // A real key from the same file shows that the misses above don't come from an unread file.
    const QString reply = PPageConfigAnswer::answer(
        QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("{\"keyName\":\"LogLevel\"}"),
        file);
    EXPECT_TRUE(reply.contains(QStringLiteral("\"LogLevel\":\"TRACE\""))) << reply.toStdString();
}

TEST(PPageConfigAnswerTest, ASettingsFileThatCannotBeReadAnswersAsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("TevConfig.ini"));
    // A folder in the file's place can't be read as a file even by root, which would pass a
    // permission check.
    ASSERT_TRUE(QDir().mkdir(folder));
    tevtest::OutputCapture err(2);
    // Asking twice shows that a repeated failure gives the same answer but adds no second report
    // to standard error.
    for (int i = 0; i < 2; ++i) {
        const QString reply = PPageConfigAnswer::answer(
            QStringLiteral("config"), QStringLiteral("get"),
            QStringLiteral("{\"keyName\":\"LogLevel\"}"), folder);
        EXPECT_TRUE(reply.contains(QStringLiteral("\"LogLevel\":\"fasle\""))) << reply.toStdString();
    }
    const std::string output = err.stop();
    EXPECT_EQ(tevtest::settingsReports(output, folder).size(), 1) << output;
}

} // namespace
