/*
 * Sends exactly sixteen key and value pairs straight to the log producer as zero-terminated UTF-8
 * text. It adds none of the common fields from PKruLogger::createLogItems() and bypasses
 * PKruLogger::put(), so a function set with setPostFunction() does not see these posts.
 */
#include "PKruUtil.h"

#include "PKruLogger.h"
#include "log_producer_binding.h"

#include <QByteArray>

PKruUtil::PKruUtil(QObject *parent) : QObject(parent)
{
    PKruLogger::logRegion();
}

int PKruUtil::Upload_KRU_LOG(const QString &key1, const QString &value1, const QString &key2,
                             const QString &value2, const QString &key3, const QString &value3,
                             const QString &key4, const QString &value4, const QString &key5,
                             const QString &value5, const QString &key6, const QString &value6,
                             const QString &key7, const QString &value7, const QString &key8,
                             const QString &value8, const QString &key9, const QString &value9,
                             const QString &key10, const QString &value10, const QString &key11,
                             const QString &value11, const QString &key12, const QString &value12,
                             const QString &key13, const QString &value13, const QString &key14,
                             const QString &value14, const QString &key15, const QString &value15,
                             const QString &key16, const QString &value16)
{
    // Keys and values alternate: pair n has its key at 2n - 2 and its value at 2n - 1, so key16 is
    // at 30 and value16 at 31. The pointers refer to the caller's strings; no text is copied here.
    const QString *texts[32]
        = { &key1,  &value1,  &key2,  &value2,  &key3,  &value3,  &key4,  &value4,
            &key5,  &value5,  &key6,  &value6,  &key7,  &value7,  &key8,  &value8,
            &key9,  &value9,  &key10, &value10, &key11, &value11, &key12, &value12,
            &key13, &value13, &key14, &value14, &key15, &value15, &key16, &value16 };
    // The array keeps the 32 encoded texts alive until the producer call returns; a pointer into a
    // temporary made inside the loop would dangle. An empty text goes in as "" and not as a null
    // pointer.
    QByteArray u[32];
    for (int i = 0; i < 32; ++i)
        u[i] = texts[i]->toUtf8();
    return log_producer_post_logs_16pair(
        u[0].constData(), u[1].constData(), u[2].constData(), u[3].constData(), u[4].constData(),
        u[5].constData(), u[6].constData(), u[7].constData(), u[8].constData(), u[9].constData(),
        u[10].constData(), u[11].constData(), u[12].constData(), u[13].constData(),
        u[14].constData(), u[15].constData(), u[16].constData(), u[17].constData(),
        u[18].constData(), u[19].constData(), u[20].constData(), u[21].constData(),
        u[22].constData(), u[23].constData(), u[24].constData(), u[25].constData(),
        u[26].constData(), u[27].constData(), u[28].constData(), u[29].constData(),
        u[30].constData(), u[31].constData());
}
