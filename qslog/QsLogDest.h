#pragma once

#include "QsLogLevel.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

class QObject;

namespace QsLogging {

// Receives every finished log line from the Logger, under the Logger's lock. A destination must
// not log through the Logger from inside write() or rotate().
class Destination : public QObject
{
    Q_OBJECT
public:
    ~Destination() override;

    virtual void write(const QString &message, Level level) = 0;
    // Closes the current output and begins a new one, where that means anything.
    virtual void rotate() = 0;
    virtual bool isValid() = 0;
    // "file", "console" or "functor".
    virtual QString type() const = 0;

signals:
    // One old log was archived: its name, last-read and last-modified times (seconds since
    // 1970-01-01 UTC) and whether it is the last of the current batch.
    void logRotated(QString fileName, uint lastRead, uint lastModified, bool isLast);

protected:
    Destination();
};
typedef QSharedPointer<Destination> DestinationPtr;

enum LogRotationOption { NoRotation = 0, RotateBySize = 1 };

struct MaxSizeBytes
{
    MaxSizeBytes() = default;
    explicit MaxSizeBytes(qint64 size) : size(size) { }
    qint64 size = 0;
};

struct MaxOldLogCount
{
    MaxOldLogCount() = default;
    explicit MaxOldLogCount(int count) : count(count) { }
    int count = 0;
};

typedef void (*LogFunction)(const QString &message, Level level);

class DestinationFactory
{
public:
    // The log file `filePath` names (see FileDestination); every option but RotateBySize means
    // no rotation.
    static DestinationPtr
    MakeFileDestination(const QString &filePath, LogRotationOption rotation = NoRotation,
                        const MaxSizeBytes &sizeInBytesToRotateAfter = MaxSizeBytes(),
                        const MaxOldLogCount &oldLogsToKeep = MaxOldLogCount());
    // Standard error.
    static DestinationPtr MakeDebugOutputDestination();
    static DestinationPtr MakeFunctorDestination(LogFunction function);
    // `member` is a slot signature as SLOT() gives it, taking (QString, int); called queued.
    static DestinationPtr MakeFunctorDestination(QObject *receiver, const char *member);
};

} // namespace QsLogging
