#pragma once

#include "QsLogDest.h"

namespace QsLogging {

// Hands every line to a function, and lines above Trace to a slot (queued).
class FunctorDestination : public Destination
{
    Q_OBJECT
public:
    explicit FunctorDestination(LogFunction f);
    FunctorDestination(QObject *receiver, const char *member);

    void write(const QString &message, Level level) override;
    void rotate() override;
    bool isValid() override;
    QString type() const override;

signals:
    void logMessageReady(const QString &message, int level);

private:
    LogFunction callback = nullptr;
};

} // namespace QsLogging
