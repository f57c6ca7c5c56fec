#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;

namespace tevcef {

// A child program started without copying this process: posix_spawn (a vfork-style clone) in
// place of QProcess's fork, which in a browser process of a large address space blocks the UI
// thread for milliseconds and makes every thread fault on copied pages until the child execs.
// The child gets /dev/null as input, this process's output streams and no other descriptor.
class SpawnedProcess : public QObject
{
    Q_OBJECT
public:
    explicit SpawnedProcess(QObject *parent = nullptr);
    ~SpawnedProcess() override;

    // False, with errorString(), when the program cannot be started. The child gets this
    // process's environment with the "NAME=value" entries of environment added (or replacing
    // those of the same names).
    bool start(const QString &program, const QStringList &arguments,
               const QStringList &environment = {});
    bool isRunning() const { return m_pid > 0; }
    qint64 processId() const { return m_pid; }
    QString errorString() const { return m_error; }
    void kill();
    // Waits up to ms for the process to end; true when it has ended (finished is then emitted).
    bool waitForFinished(int ms);

signals:
    // crashed: ended by a signal, whose number is then the code.
    void finished(int code, bool crashed);

private:
    void reap(bool block);

    qint64 m_pid = 0;
    int m_pidFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    QString m_error;
};

} // namespace tevcef
