// The pages' configuration answer read straight from a settings file: names that say nothing
// or only slashes name no key of the group Main, so they must not reach a top-level key.
#include "PPageConfigAnswer.h"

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
        QSettings settings(file, QSettings::IniFormat);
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
        EXPECT_EQ(data.value(key).toString(), QStringLiteral("fasle")) << reply.toStdString();
    }
    const QString reply = PPageConfigAnswer::answer(
        QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("{\"keyName\":\"LogLevel\"}"),
        file);
    EXPECT_TRUE(reply.contains(QStringLiteral("\"LogLevel\":\"TRACE\""))) << reply.toStdString();
}

} // namespace
