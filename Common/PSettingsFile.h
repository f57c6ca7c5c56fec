#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// Access to the INI settings files of both programs (the installation settings file and
// "TevConfig.ini"): every reader asks here instead of opening the file itself.
//
// A file is opened only when it is a regular file (links followed), so a FIFO or a device named
// as a settings file never blocks a read. A file that exists but cannot be read (not a regular
// file, no permission, a link to nothing, or QSettings reports an error) is reported with one
// Error line naming the file and the reason, once per file per process; the reader then goes on
// with its defaults. A missing file is no fault and is not reported.
//
// Until startLogging() the report goes to standard error at once and is kept; startLogging()
// writes the kept reports into the log, and later reports go to the log only.
namespace PSettingsFile {

// The file opened with QSettings (INI) for reading; nullptr when it is missing or cannot be
// read (reported).
std::unique_ptr<const QSettings> open(const QString &path);
// One value of the file; `fallback` when the file or the key is missing or the file cannot be
// read.
QVariant value(const QString &path, const QString &key, const QVariant &fallback = QVariant());
// The file opened with QSettings for changing it (a missing file is created when the settings
// are written); nullptr when it exists but cannot be read (reported), so it is never replaced by
// a file without its values.
std::unique_ptr<QSettings> openForWriting(const QString &path);

// The log exists: the reports kept so far are written into it, and later ones go there.
void startLogging();

} // namespace PSettingsFile
