#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// Conversions between JSON text and Qt's JSON types.
class PJsonUtil : public QObject
{
    Q_OBJECT
public:
    // The top-level object of `text`. A parse error (trailing text included) gives an empty
    // object and *ok false; a top-level array gives an empty object and *ok true. `ok` may be
    // null.
    static QJsonObject getJsonObj(const QString &text, bool *ok);
    // The object whose members `text` lists without the enclosing braces ("\"a\":1");
    // a null value when that does not parse.
    static QJsonValue stringToJson(const QString &text);
    // Compact JSON, members in key order.
    static QString toJsonString(const QJsonObject &object);
    static QString toJsonString(const QJsonArray &array);
};
