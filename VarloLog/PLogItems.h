#pragma once

#include "PLogType.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// One usage record: the common fields, then the event's own pairs; sent once with upload().
class PLogItems : public QObject
{
    Q_OBJECT
public:
    explicit PLogItems(PLogType type, QObject *parent = nullptr);

    PLogItems &add(const QString &key, const QString &value);
    PLogItems &add(const QString &key, int value);
    PLogItems &add(const QString &key, unsigned int value);
    PLogItems &add(const QString &key, long value);
    PLogItems &add(const QString &key, unsigned long value);
    PLogItems &add(const QString &key, long long value);
    PLogItems &add(const QString &key, unsigned long long value);
    // General format, 6 significant digits.
    PLogItems &add(const QString &key, double value);
    PLogItems &add(QPair<QString, QString> &pair);

    // Posts the record (kinds Init and Event only) and empties it.
    void upload();

    QList<QPair<QString, QString>> items;
    PLogType type;
};
