/*
 * Converts a status message to JSON and back through one set of keys, so both directions agree on
 * the names. Reading reports no error: a missing or wrongly typed member takes its default.
 */
#include "PStatusMessage.h"

namespace {
const QLatin1String kBusinessType("businessType");
const QLatin1String kStatus("status");
const QLatin1String kErrorDescription("errorDescription");
const QLatin1String kSolution("solution");
} // namespace

QJsonObject PStatusMessage::toJson() const
{
    QJsonObject object;
    object.insert(kBusinessType, businessType);
    object.insert(kStatus, status);
    object.insert(kErrorDescription, errorDescription);
    object.insert(kSolution, solution);
    return object;
}

PStatusMessage PStatusMessage::fromJson(const QJsonObject &object)
{
    PStatusMessage message;
    // A text such as "2" also gives the default. Other integers are kept without a check against
    // the enum.
    message.businessType = object.value(kBusinessType).toInt(UnknownModule);
    message.status = object.value(kStatus).toInt(NoStatus);
    message.errorDescription = object.value(kErrorDescription).toString();
    message.solution = object.value(kSolution).toString();
    return message;
}
