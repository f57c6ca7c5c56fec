#pragma once

// Helpers of the logging tests.

#include <plog/Appender.h>
#include <plog/Record.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <string>
#include <unistd.h>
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
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        saved = ::dup(2);
        file = std::tmpfile();
        ::dup2(::fileno(file), 2);
    }
    ~StderrCapture()
    {
        restore();
        std::fclose(file);
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // Stops capturing and returns what was captured.
    QByteArray text()
    {
        restore();
        std::rewind(file);
        QByteArray result;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            result.append(buffer, static_cast<int>(n));
        return result;
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        saved = -1;
    }
    int saved = -1;
    std::FILE *file = nullptr;
};

} // namespace logtest
