#pragma once

#include <QtGlobal>

class QWidget;

// What the main-window designs do alike: their usage records and the wake-up message to an
// earlier instance.
namespace PWindowActions {

// The usage record "startupTime" with the stored start-up time (0 when none was stored).
void uploadStartupTime();
// A click record: "action" = action, "timestamp" = now in seconds.
void uploadClickRecord(const char *action);
// A window-state record: "action" = action (the state that has just ended), "function" =
// "windowUI", "status" = 0, "duration" = now - sinceMs, "timestamp" = now in seconds.
void uploadWindowStateRecord(const char *action, qint64 sinceMs);

// Sends "show" to the local server "Tev", warning in a message box over parent when the
// connection or the write times out (3000 ms each).
void singleSendShowMessage(QWidget *parent);

} // namespace PWindowActions
