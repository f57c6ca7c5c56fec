/*
 * Lets a caller without a PLogItems record post sixteen pairs in one call, all of which have to be
 * given, and get the producer's result code back unchanged. The class adds no data of its own, so
 * no state carries over from one post to the next.
 */
#pragma once

#include <QObject>
#include <QString>

// A fixed sixteen-pair post to the log producer.
class PKruUtil : public QObject
{
    Q_OBJECT
public:
    // Logs the region through PKruLogger::logRegion() each time an object is created.
    explicit PKruUtil(QObject *parent = nullptr);

    // The producer's result: 0 success, -1 no producer, -2 no client, -3 refused.
    int Upload_KRU_LOG(const QString &key1, const QString &value1, const QString &key2,
                       const QString &value2, const QString &key3, const QString &value3,
                       const QString &key4, const QString &value4, const QString &key5,
                       const QString &value5, const QString &key6, const QString &value6,
                       const QString &key7, const QString &value7, const QString &key8,
                       const QString &value8, const QString &key9, const QString &value9,
                       const QString &key10, const QString &value10, const QString &key11,
                       const QString &value11, const QString &key12, const QString &value12,
                       const QString &key13, const QString &value13, const QString &key14,
                       const QString &value14, const QString &key15, const QString &value15,
                       const QString &key16, const QString &value16);
};
