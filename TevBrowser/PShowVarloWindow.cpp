/*
 * Sends the show-window request and logs a failed send, provided that it came with a reason.
 */
#include "PShowVarloWindow.h"

#include "PInstallSites.h"
#include "PSessionBus.h"
#include "QsLog.h"

void showVarloWindow()
{
    QString failure;
    if (!PSessionBus::sendShowWindow(PInstallSites::companionAppId(), &failure)
        && !failure.isEmpty()) {
        QLOG_ERROR() << "Show Window not sent: " << failure;
    }
}
