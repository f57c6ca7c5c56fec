/*
 * Wraps values in JSON objects and turns text back into objects. Both builders end in
 * toJsonString(), which writes compact UTF-8 JSON without line breaks.
 */
#include "PMsgUtility.h"

#include <QJsonDocument>
#include <QJsonParseError>

PMsgUtility::PMsgUtility(QObject *parent) : QObject(parent) {}

QString PMsgUtility::generateJsonMsg(int type, QJsonValue data)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("type"), type);
    obj.insert(QStringLiteral("data"), data);
    return toJsonString(obj);
}

// Type 2, success true, an empty message and data 5 give
// {"data":5,"message":"","success":true,"type":2}. Undefined data leaves the "data" key out,
// because QJsonObject drops such values.
QString PMsgUtility::generateJsonResult(int type, bool success, QString message, QJsonValue data)
{
    QJsonObject obj;
    obj.insert(QStringLiteral("type"), type);
    obj.insert(QStringLiteral("success"), success);
    obj.insert(QStringLiteral("message"), message);
    obj.insert(QStringLiteral("data"), data);
    return toJsonString(obj);
}

QJsonObject PMsgUtility::getJsonObj(const QString &text, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        *ok = false;
        return QJsonObject();
    }
    *ok = true;
    return doc.object();
}

QString PMsgUtility::toJsonString(QJsonObject obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}
