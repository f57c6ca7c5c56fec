#pragma once

#include "QsLog.h"

#include <QString>

#include <cstdio>

// What the probe programs print: one line on standard output, written at once.
inline void printLine(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A log destination: every line the log receives as "log: <line>".
inline void toLog(const QString &message, QsLogging::Level)
{
    printLine(QStringLiteral("log: ") + message.trimmed());
}
