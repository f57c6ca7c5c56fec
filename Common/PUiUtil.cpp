/*
 * Composes status messages in a static function without shared state, which the logging entry
 * point calls while it holds the mutex. Two singletons are created on first use.
 */
#include "PUiUtil.h"

#include "QsLog.h"

#include <QMutexLocker>

PUiUtil *PUiUtil::instance()
{
    static PUiUtil util;
    return &util;
}

// The parameters are not in the order of the struct's fields: `problem`, the second, becomes
// errorDescription, and the status comes third.
PStatusMessage PUiUtil::composeStatusMessage(int businessType, const QString &problem, int status,
                                             const QString &solution)
{
    PStatusMessage message;
    message.businessType = businessType;
    message.status = status;
    message.errorDescription = problem;
    message.solution = solution;
    return message;
}

void PUiUtil::sendToBreathLight(int businessType, QString problem, int status, QString solution)
{
    // Logged before the mutex is taken, so the lock is not held during logging.
    QLOG_TRACE() << "sendToBreathLight,businessType:" << businessType << "  problem:" << problem
                 << "  status:" << status;
    QMutexLocker lock(&m_mutex);
    const PStatusMessage message = composeStatusMessage(businessType, problem, status, solution);
    Q_UNUSED(message)
}

PWinMessageSendUtil *PWinMessageSendUtil::instance()
{
    static PWinMessageSendUtil util;
    return &util;
}
