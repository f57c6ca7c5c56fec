/*
 * Converts between JSON text and Qt's JSON types, going through UTF-8 bytes because that is what
 * QJsonDocument reads and writes.
 */
#include "PJsonUtil.h"

#include <QJsonDocument>
#include <QJsonParseError>

QJsonObject PJsonUtil::getJsonObj(const QString &text, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    if (ok)
        *ok = parsed;
    return parsed ? document.object() : QJsonObject();
}

QJsonValue PJsonUtil::stringToJson(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document
        = QJsonDocument::fromJson(QStringLiteral("{%1}").arg(text).toUtf8(), &error);
    // Empty input becomes "{}" and gives an empty object, not null; input with its own braces
    // becomes "{{...}}" and fails.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue();
    return QJsonValue(document.object());
}

QString PJsonUtil::toJsonString(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString PJsonUtil::toJsonString(const QJsonArray &array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
