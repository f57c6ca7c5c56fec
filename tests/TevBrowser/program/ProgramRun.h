#pragma once

// One run of the program (this test binary with "--tev-run-program", see TestMain.cpp) as a
// child process in a user folder of its own, its standard error collected.

#include "EventWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <csignal>

// One run of the program in a user folder of its own.
class ProgramRun
{
public:
    ProgramRun(const QString &home, const QString &runtime, const QByteArray &scenario,
               const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_CACHE_HOME", home + "/.cache");
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("TEV_TEST_SCENARIO", QString::fromLatin1(scenario));
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err += m_process.readAllStandardError(); });
        m_process.start(QCoreApplication::applicationFilePath(), { "--tev-run-program" });
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool waitForLine(const char *line, int timeoutMs = 30000)
    {
        return tevtest::waitUntil([&] { return m_err.contains(line) || ended(); }, timeoutMs)
            && m_err.contains(line);
    }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Exit code, or -1 when it did not end normally in time.
    int waitForExit(int timeoutMs = 20000)
    {
        tevtest::waitUntil([&] { return ended(); }, timeoutMs);
        m_err += m_process.readAllStandardError();
        if (!ended() || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    const QByteArray &output() const { return m_err; }

private:
    QProcess m_process;
    QByteArray m_err;
};
