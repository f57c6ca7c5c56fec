#pragma once

// Helpers of the logging tests.

#include "OutputCapture.h"

#include <plog/Appender.h>
#include <plog/Record.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <string>
#include <vector>

namespace logtest {

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes `content` to `path`, creating missing folders.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content) == content.size();
}

// Keeps what a plog logger hands it.
class CaptureAppender : public plog::IAppender
{
public:
    void write(const plog::Record &record) override
    {
        severities.push_back(record.getSeverity());
        messages.push_back(record.getMessage());
    }
    std::vector<plog::Severity> severities;
    std::vector<std::string> messages;
};

// Captures what is written to file descriptor 2 while it lives.
class StderrCapture : public tevtest::OutputCapture
{
public:
    StderrCapture() : OutputCapture(2) { }

    // Stops capturing and returns what was captured.
    QByteArray text() { return QByteArray::fromStdString(stop()); }
};

} // namespace logtest
