/*
 * Passes log lines on to a plain function, called at once on the writing thread, or to a
 * receiver's slot through a queued signal.
 */
#include "QsLogDestFunctor.h"

namespace QsLogging {

FunctorDestination::FunctorDestination(LogFunction f) : callback(f) { }

FunctorDestination::FunctorDestination(QObject *receiver, const char *member)
{
    // The signal carries the level as int, which a queued connection can copy without registering
    // a metatype.
    connect(this, SIGNAL(logMessageReady(QString, int)), receiver, member, Qt::QueuedConnection);
}

void FunctorDestination::write(const QString &message, Level level)
{
    if (callback)
        callback(message, level);
    if (level > Trace)
        emit logMessageReady(message, level);
}

void FunctorDestination::rotate() { }

bool FunctorDestination::isValid()
{
    return true;
}

QString FunctorDestination::type() const
{
    return QStringLiteral("functor");
}

} // namespace QsLogging
