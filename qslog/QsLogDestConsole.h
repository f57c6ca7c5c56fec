#pragma once

#include "QsLogDest.h"

// Writes text and a line feed to standard error and flushes it.
class QsDebugOutput
{
public:
    static void output(const QString &message);
};

namespace QsLogging {

// Copies every line to standard error.
class DebugOutputDestination : public Destination
{
    Q_OBJECT
public:
    void write(const QString &message, Level level) override;
    void rotate() override;
    bool isValid() override;
    QString type() const override;
};

} // namespace QsLogging
