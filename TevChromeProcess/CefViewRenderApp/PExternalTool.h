#pragma once

#include <QString>
#include <QStringList>

// Outside programs of the render bridge: where they are and how they are started.
namespace PExternalTool {

// Absolute path of an executable file: an absolute path is taken when it names one; a bare name
// is looked up in `firstDirs`, then in PATH; a relative path is taken relative to the program
// folder. Empty when nothing executable is found.
QString resolve(const QString &nameOrPath, const QStringList &firstDirs = {});

// The installation setting `key`, or `defaultName` when it is not set, resolved as above.
QString fromSetting(const char *key, const QString &defaultName, const QStringList &firstDirs = {});

// The folder of the running program.
QString programFolder();

} // namespace PExternalTool
