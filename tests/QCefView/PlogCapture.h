#pragma once

#include <plog/Appender.h>
#include <plog/Logger.h>
#include <plog/Record.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>

// Registers a plog logger of instance 0 that collects the records' texts for the object's
// lifetime. Only one may exist at a time.
class PlogCapture : public plog::IAppender
{
public:
    PlogCapture() : m_logger(plog::verbose) { m_logger.addAppender(this); }

    void write(const plog::Record &record) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(QString::fromStdString(record.getMessage()));
        m_severities.append(record.getSeverity());
    }

    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    QStringList matching(const QString &text) const { return lines().filter(text); }
    // Records of that severity containing text.
    QStringList matching(const QString &text, plog::Severity severity) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList found;
        for (int i = 0; i < m_lines.size(); ++i) {
            if (m_severities.at(i) == severity && m_lines.at(i).contains(text))
                found.append(m_lines.at(i));
        }
        return found;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
        m_severities.clear();
    }

private:
    plog::Logger<0> m_logger;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    QList<plog::Severity> m_severities;
};
