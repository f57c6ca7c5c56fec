#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace tevtest {

// The lines of `output` (standard error captured with OutputCapture) that report the settings
// file `path` as unreadable.
inline QStringList settingsReports(const std::string &output, const QString &path)
{
    return QString::fromStdString(output).split(QLatin1Char('\n')).filter(
        QStringLiteral("settings file ") + path + QStringLiteral(" cannot be read"));
}

} // namespace tevtest
