#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// Builds and reads the compact JSON texts exchanged with the companion program. The pipe message
// is {"data": <body>, "type": <n>}; type 1 carries a page view's cookie string, type 2 a page
// message. Keys come out in ascending order, as Qt's JSON writer prints them.
class PMsgUtility : public QObject
{
    Q_OBJECT
public:
    explicit PMsgUtility(QObject *parent = nullptr);

    static QString generateJsonMsg(int type, QJsonValue data);
    static QString generateJsonResult(int type, bool success, QString message, QJsonValue data);
    // On a parse error *ok is false and the object empty; a JSON array gives an empty object with
    // *ok true. ok must not be null.
    static QJsonObject getJsonObj(const QString &text, bool *ok);
    static QString toJsonString(QJsonObject obj);
};
