#pragma once

#include <QByteArray>
#include <QFile>

namespace tevtest {

// This process's resident memory from /proc/self/status: "VmRSS" now, "VmHWM" its peak since
// the start or the last resetPeakResident(); in bytes, -1 when unreadable.
inline qint64 residentBytes(const QByteArray &field = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

inline qint64 peakResidentBytes()
{
    return residentBytes("VmHWM");
}

// Starts the peak anew from the present resident memory (Linux: "5" into clear_refs).
inline void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace tevtest
