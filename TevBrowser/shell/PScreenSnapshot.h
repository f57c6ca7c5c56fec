#pragma once

#include <QString>

// "snapshot.png" in the shared data folder: the whole primary screen, taken when the assistant
// opens, for the pages' ticket image.
namespace PScreenSnapshot {

QString filePath();
// Grabs the primary screen and stores it. The picture shows the user's screen: readable by this
// user only, and written to a temporary file that replaces the old one in one step, so a reader
// never sees half a file. False when nothing was stored (the old file stays).
bool save();

} // namespace PScreenSnapshot
