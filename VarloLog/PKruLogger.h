#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// Usage records to the cloud log service: the common fields of every record and the post to the
// log producer. All operations are static.
class PKruLogger : public QObject
{
    Q_OBJECT
public:
    using Pairs = QList<QPair<QString, QString>>;

    // Starts the log producer; call once at start-up.
    static void init();
    static void deinit();
    // deinit() within about timeoutMs: records are sent and retried until then; those still
    // unsent are dropped and a transfer still running is aborted. The number of batches of
    // records given up, 0 when everything was sent.
    static int deinit(int timeoutMs);
    // Logs whether the system locale's country is China.
    static void logRegion();

    // The thirteen common fields, in order.
    static Pairs createLogItems();
    // Posts the pairs as one log; the producer's result code.
    static int put(Pairs pairs);
    static Pairs &addItem(Pairs &list, QPair<QString, QString> pair);

    // Fallbacks for the warehouse fields when the device properties hold none.
    static void setWarehouseId(const QString &id);
    static void setWarehouseName(const QString &name);
    static QString warehouseId;
    static QString warehouseName;

    // Process name from the program path: after the last backslash, before the last ".".
    static QString processName(const QString &programPath);
    // Hardware addresses joined by ","; a text of 90 characters or more keeps its first 88.
    static QString hardwareAddressText(const QStringList &addresses);

    // Where put() hands its log; the producer unless replaced (tests). nullptr restores it.
    using PostFunction
        = int32_t (*)(int32_t pairCount, const char *const *keys, const size_t *keyLengths,
                      const char *const *values, const size_t *valueLengths, int flush);
    static void setPostFunction(PostFunction post);
};
