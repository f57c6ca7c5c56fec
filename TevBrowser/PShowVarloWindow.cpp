#include "PShowVarloWindow.h"

#include "PInstallSites.h"
#include "PSessionBus.h"

void showVarloWindow()
{
    PSessionBus::sendShowWindow(PInstallSites::companionAppId());
}
