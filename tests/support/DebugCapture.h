/*
 * Installs a static Qt message handler that appends each message, whatever its type, to a shared
 * list and then forwards it to the handler installed before.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects Qt debug output for the object's lifetime (one at a time), passing it on as before.
class DebugCapture
{
public:
    DebugCapture()
    {
        QMutexLocker lock(&s_mutex);
        // The list is static and outlives each capture, so a new one starts by emptying it.
        s_lines.clear();
        s_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture() { qInstallMessageHandler(s_previous); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }
    QStringList matching(const QString &text) const { return lines().filter(text); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            // The lock ends before forwarding, so the previous handler runs without the mutex
            // held.
            QMutexLocker lock(&s_mutex);
            s_lines.append(message);
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
