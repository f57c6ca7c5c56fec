/*
 * Lets a test read what the Logger writes while a LogCapture object exists. The constructor lowers
 * or raises the Logger's level and adds a collecting destination; the destructor undoes both. The
 * level belongs to the shared Logger, so nested captures must end in reverse order for the old
 * level to come back.
 */
#pragma once

#include "QsLog.h"
#include "QsLogDest.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// Collects the Logger's lines at the given minimum level for the object's lifetime.
class LogCapture
{
public:
    // The old level is read in the initializer list, before the body changes it.
    explicit LogCapture(QsLogging::Level level = QsLogging::Trace)
        : m_destination(new Collector), m_oldLevel(QsLogging::Logger::instance().loggingLevel())
    {
        QsLogging::Logger::instance().setLoggingLevel(level);
        QsLogging::Logger::instance().addDestination(m_destination);
    }
    ~LogCapture()
    {
        QsLogging::Logger::instance().removeDestination(m_destination);
        QsLogging::Logger::instance().setLoggingLevel(m_oldLevel);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return collector()->lines(); }
    // Lines that contain `text`.
    QStringList matching(const QString &text) const { return lines().filter(text); }
    void clear() { collector()->clear(); }

private:
    // Lines may arrive from other threads while the test reads, so the list is touched under the
    // mutex and handed out as a copy.
    class Collector : public QsLogging::Destination
    {
    public:
        void write(const QString &message, QsLogging::Level) override
        {
            QMutexLocker lock(&m_mutex);
            m_lines.append(message);
        }
        void rotate() override { }
        bool isValid() override { return true; }
        QString type() const override { return QStringLiteral("capture"); }

        QStringList lines()
        {
            QMutexLocker lock(&m_mutex);
            return m_lines;
        }
        void clear()
        {
            QMutexLocker lock(&m_mutex);
            m_lines.clear();
        }

    private:
        QMutex m_mutex;
        QStringList m_lines;
    };

    // The cast is valid because the constructor puts a Collector here and nothing replaces it.
    Collector *collector() const { return static_cast<Collector *>(m_destination.data()); }

    QsLogging::DestinationPtr m_destination;
    QsLogging::Level m_oldLevel;
};
