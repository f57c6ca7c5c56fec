#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include "ScopedEnv.h"

#include <memory>

// A stub "ffplay" first on PATH for the object's lifetime. Each run writes its arguments,
// NUL-separated, to a file of its own in the record folder.
class StubPlayer
{
public:
    StubPlayer()
    {
        m_bin = m_dir.filePath("bin");
        m_records = m_dir.filePath("runs");
        QDir().mkpath(m_bin);
        QDir().mkpath(m_records);
        QFile script(m_bin + "/ffplay");
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\n"
                     "out=\"$TEV_STUB_PLAYER_RUNS/$$\"\n"
                     "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
                     "mv \"$out.tmp\" \"$out.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = std::make_unique<tevtest::ScopedEnv>(
            "PATH", QFile::encodeName(m_bin) + ":" + qgetenv("PATH"));
        m_runsEnv = std::make_unique<tevtest::ScopedEnv>("TEV_STUB_PLAYER_RUNS",
                                                         QFile::encodeName(m_records));
    }

    // The argument lists of the finished runs so far.
    QList<QStringList> runs() const
    {
        QList<QStringList> result;
        const QStringList files = QDir(m_records).entryList({ "*.args" }, QDir::Files, QDir::Name);
        for (const QString &name : files) {
            QFile file(m_records + "/" + name);
            file.open(QIODevice::ReadOnly);
            QStringList args;
            for (const QByteArray &part : file.readAll().split('\0'))
                args.append(QString::fromUtf8(part));
            args.removeLast(); // after the last NUL
            result.append(args);
        }
        return result;
    }

private:
    QTemporaryDir m_dir;
    QString m_bin;
    QString m_records;
    std::unique_ptr<tevtest::ScopedEnv> m_path;
    std::unique_ptr<tevtest::ScopedEnv> m_runsEnv;
};
