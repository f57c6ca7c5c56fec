#pragma once

#include <QString>

// "Show Window" to the companion program, the stand-in for the macOS distributed notification:
// the D-Bus signal ShowWindow(QString name, QString applicationId) with name "Show Window",
// sent on the session bus from the object path and interface named after the companion's
// application id ("com.example.tev" gives "/com/example/tev" and "com.example.tev"; characters
// D-Bus does not allow become "_").
//
// Fire and forget: nothing is sent without an application id or without a session bus; the
// caller learns each cause once (to log it once); no bus is ever started (no autolaunch) and the caller never
// waits for an answer. A bus socket that does not answer its greeting within 300 ms counts as no
// bus (Qt D-Bus itself would wait for it without end).
namespace PSessionBus {

// True when the signal was handed to the bus. When it was not, *firstFailure (if given) gets the
// cause the first time that cause occurs and stays untouched after that.
bool sendShowWindow(const QString &applicationId, QString *firstFailure = nullptr);

// The object path and interface for an application id; empty when it names none.
QString objectPathFor(const QString &applicationId);
QString interfaceFor(const QString &applicationId);

} // namespace PSessionBus
