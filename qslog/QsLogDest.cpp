/*
 * Builds the destinations that the logger writes to and returns each in a shared pointer to the
 * abstract type. A file destination is given a rotation strategy chosen here, while the console
 * and functor ones are created without any. Nothing is registered: a destination receives lines
 * only after it is passed to Logger::addDestination().
 */
#include "QsLogDest.h"

#include "QsLogDestConsole.h"
#include "QsLogDestFile.h"
#include "QsLogDestFunctor.h"

namespace QsLogging {

Destination::Destination() : QObject(nullptr) { }

Destination::~Destination() = default;

DestinationPtr DestinationFactory::MakeFileDestination(const QString &filePath,
                                                       LogRotationOption rotation,
                                                       const MaxSizeBytes &sizeInBytesToRotateAfter,
                                                       const MaxOldLogCount &oldLogsToKeep)
{
    RotationStrategyPtr strategy;
    // The size and count limits matter only with RotateBySize; with any other option both
    // arguments are ignored.
    if (rotation == RotateBySize) {
        auto sizeStrategy = QSharedPointer<SizeRotationStrategy>::create();
        sizeStrategy->setMaximumSizeInBytes(sizeInBytesToRotateAfter.size);
        sizeStrategy->setBackupCount(oldLogsToKeep.count);
        strategy = sizeStrategy;
    } else {
        strategy = QSharedPointer<NullRotationStrategy>::create();
    }
    return DestinationPtr(new FileDestination(filePath, strategy));
}

DestinationPtr DestinationFactory::MakeDebugOutputDestination()
{
    return DestinationPtr(new DebugOutputDestination);
}

DestinationPtr DestinationFactory::MakeFunctorDestination(LogFunction function)
{
    return DestinationPtr(new FunctorDestination(function));
}

DestinationPtr DestinationFactory::MakeFunctorDestination(QObject *receiver, const char *member)
{
    return DestinationPtr(new FunctorDestination(receiver, member));
}

} // namespace QsLogging
