#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// Memory of a process and all its descendants, read from /proc.
namespace benchtree {

inline QList<qint64> descendants(qint64 root)
{
    QList<qint64> tree{ root };
    bool grew = true;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    QList<QPair<qint64, qint64>> parents;
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may itself hold spaces or ')', so the split starts
        // behind the last ')': "12 (a b) S 7" leaves "S" and "7", and index 1 is the parent id.
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.append({ pid, fields.at(1).toLongLong() });
    }
    // A child may be listed before its parent, so passes repeat until one adds nothing.
    while (grew) {
        grew = false;
        for (const auto &p : parents) {
            if (!tree.contains(p.first) && tree.contains(p.second)) {
                tree.append(p.first);
                grew = true;
            }
        }
    }
    return tree;
}

// One field ("Pss:", "Rss:", "Anonymous:") of one process's smaps_rollup, in kB.
inline qint64 processKb(qint64 pid, const QByteArray &field)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Sum of one field of smaps_rollup over the tree, in kB.
inline qint64 treeKb(qint64 root, const QByteArray &field)
{
    qint64 total = 0;
    for (qint64 pid : descendants(root))
        total += processKb(pid, field);
    return total;
}

} // namespace benchtree
