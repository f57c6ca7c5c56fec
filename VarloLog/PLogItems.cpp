/*
 * Builds one usage record by appending pairs behind the common fields. The number overloads turn
 * their value into text and go through the string add(), and returning the object lets calls be
 * chained.
 */
#include "PLogItems.h"

#include "PKruLogger.h"

// The common fields are taken now, so dateTime tells when the record was created, not when it was
// sent.
PLogItems::PLogItems(PLogType type, QObject *parent)
    : QObject(parent), items(PKruLogger::createLogItems()), type(type)
{
}

PLogItems &PLogItems::add(const QString &key, const QString &value)
{
    items.append(qMakePair(key, value));
    return *this;
}

PLogItems &PLogItems::add(const QString &key, int value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, unsigned int value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, long value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, unsigned long value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, long long value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, unsigned long long value)
{
    return add(key, QString::number(value));
}

PLogItems &PLogItems::add(const QString &key, double value)
{
    return add(key, QString::number(value, 'g', 6));
}

PLogItems &PLogItems::add(QPair<QString, QString> &pair)
{
    items.append(pair);
    return *this;
}

void PLogItems::upload()
{
    // As unsigned, a negative kind becomes a huge number and fails the test too, so only 0 and 1
    // are posted.
    if (static_cast<unsigned>(type) < 2)
        PKruLogger::put(items);
    items.clear();
}
