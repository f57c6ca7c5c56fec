#pragma once

// Asks the companion program to show its window: the "Show Window" signal on the session bus
// for the companion's application id (installation setting Companion/AppId). Returns at once;
// nothing comes back (see PSessionBus).
void showVarloWindow();
