#pragma once

#include "PStatusMessage.h"

#include <QMutex>
#include <QObject>
#include <QString>

// The one place where a peripheral status message is composed from its parts.
class PUiUtil : public QObject
{
    Q_OBJECT
public:
    static PUiUtil *instance();

    // Logs the status (Trace; the solution is not logged) and composes its message. No receiver
    // of the message exists in this program.
    void sendToBreathLight(int businessType, QString problem, int status, QString solution);

    // The message sendToBreathLight composes.
    static PStatusMessage composeStatusMessage(int businessType, const QString &problem, int status,
                                               const QString &solution);

private:
    PUiUtil() = default;

    QMutex m_mutex;
};

// Placeholder of the window-message channel; it has no operations.
class PWinMessageSendUtil : public QObject
{
    Q_OBJECT
public:
    static PWinMessageSendUtil *instance();

private:
    PWinMessageSendUtil() = default;
};
