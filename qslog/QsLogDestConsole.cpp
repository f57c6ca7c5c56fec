/*
 * Sends log lines to standard error in the local 8-bit encoding and flushes after each, so a crash
 * right afterwards does not lose the line; with no file behind it, rotate() has nothing to do.
 */
#include "QsLogDestConsole.h"

#include <QByteArray>

#include <cstdio>

void QsDebugOutput::output(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace QsLogging {

void DebugOutputDestination::write(const QString &message, Level)
{
    QsDebugOutput::output(message);
}

void DebugOutputDestination::rotate() { }

bool DebugOutputDestination::isValid()
{
    return true;
}

QString DebugOutputDestination::type() const
{
    return QStringLiteral("console");
}

} // namespace QsLogging
