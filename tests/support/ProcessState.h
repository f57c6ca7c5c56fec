#pragma once

// Processes as /proc shows them, for tests that check which processes still run. A process is
// told from a later one of the same id by its start time.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace tevtest {

struct ProcessStat
{
    qint64 parent = -1;
    char state = 0; // 0: no such process
    QByteArray started;
};

inline ProcessStat processStat(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    ProcessStat stat;
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray text = file.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 19) {
        stat.state = fields[0].at(0);
        stat.parent = fields[1].toLongLong();
        stat.started = fields[19];
    }
    return stat;
}

// Whether the process that started at `started` still runs; a zombie no one reaps has ended.
inline bool processRunning(qint64 pid, const QByteArray &started)
{
    const ProcessStat stat = processStat(pid);
    return stat.state != 0 && stat.started == started && stat.state != 'Z' && stat.state != 'X';
}

} // namespace tevtest
