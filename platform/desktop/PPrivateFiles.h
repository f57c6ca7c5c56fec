#pragma once

#include <QString>

class QFile;

// The program's folders and files in the user's data and cache folders, readable by the user
// only, whatever the umask: folders 0700, files 0600.
namespace PPrivateFiles {

// Creates `path` with its missing parents, each 0700; an existing folder `path` of this user is
// tightened to 0700 (earlier versions made it 0755). Returns whether `path` is a folder now.
bool makeFolder(const QString &path);

// Sets a file the program has just written to 0600.
bool restrictFile(const QString &path);

// Opens `file` for appending, creating it 0600 when missing; an existing file keeps its mode.
bool openForAppend(QFile &file);

} // namespace PPrivateFiles
