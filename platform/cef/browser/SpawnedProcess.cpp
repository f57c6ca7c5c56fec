/*
 * Starts one child program with posix_spawn and reports its end through finished. After the spawn
 * the child is watched through a process descriptor, or by a 50 ms timer where none can be had;
 * both lead to reap, which collects the status, drops the watchers and emits. waitForFinished
 * takes the same path while the caller waits. A positive m_pid means a child not yet reaped, and
 * kill, a second start and the destructor go by it.
 */
#include "browser/SpawnedProcess.h"

#include <QSocketNotifier>
#include <QTimer>

#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tevcef {

namespace {

// The descriptor becomes readable when the process ends, which lets the event loop wait for it. -1
// sends start to its polling timer.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

SpawnedProcess::SpawnedProcess(QObject *parent) : QObject(parent) {}

SpawnedProcess::~SpawnedProcess()
{
    // As QProcess does: a child still running goes with its object, and leaves no zombie.
    if (m_pid > 0) {
        ::kill(pid_t(m_pid), SIGKILL);
        while (::waitpid(pid_t(m_pid), nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool SpawnedProcess::start(const QString &program, const QStringList &arguments,
                           const QStringList &environment)
{
    if (m_pid > 0)
        return false;
    const QByteArray path = program.toLocal8Bit();
    // args and added own the bytes that argv and envp point into, so they have to live until
    // posix_spawn returns.
    std::vector<QByteArray> args{ path };
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> added;
    for (const QString &entry : environment)
        added.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (char **e = environ; e && *e; ++e) {
        const char *end = std::strchr(*e, '=');
        const QByteArray name(*e, end ? int(end - *e) : int(std::strlen(*e)));
        bool replaced = false;
        // The '=' belongs to the match: an added AB=1 must not displace an inherited A.
        for (const QByteArray &a : added)
            replaced = replaced || a.startsWith(name + '=');
        if (!replaced)
            envp.push_back(*e);
    }
    for (QByteArray &a : added)
        envp.push_back(a.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling and an empty mask, as after fork and exec
    // from a fresh shell.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number and does not set errno.
    if (rc != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(rc));
        return false;
    }
    m_pid = pid;
    m_pidFd = openPidFd(pid);
    if (m_pidFd >= 0) {
        ::fcntl(m_pidFd, F_SETFD, FD_CLOEXEC);
        m_notifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { reap(false); });
    } else {
        // Kernels without process descriptors: look now and then.
        m_poll = new QTimer(this);
        connect(m_poll, &QTimer::timeout, this, [this] { reap(false); });
        m_poll->start(50);
    }
    return true;
}

void SpawnedProcess::kill()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGKILL);
}

bool SpawnedProcess::waitForFinished(int ms)
{
    if (m_pid <= 0)
        return true;
    if (m_pidFd >= 0) {
        pollfd p{ m_pidFd, POLLIN, 0 };
        if (::poll(&p, 1, ms) <= 0)
            return false;
        // The descriptor has already signalled the end, so this blocking wait returns without
        // delay.
        reap(true);
    } else {
        for (int waited = 0; m_pid > 0 && waited <= ms; waited += 10) {
            reap(false);
            if (m_pid > 0)
                ::usleep(10000);
        }
    }
    return m_pid <= 0;
}

void SpawnedProcess::reap(bool block)
{
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_t(m_pid), &status, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return;
    // Cleared before finished is emitted, so that a slot sees the process as ended and may call
    // start again. The watchers go through deleteLater because reap may be running inside their
    // own signal, and the notifier is switched off before its descriptor is closed.
    m_pid = 0;
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    if (m_poll) {
        m_poll->stop();
        m_poll->deleteLater();
        m_poll = nullptr;
    }
    if (got < 0) // reaped elsewhere: its status is lost
        emit finished(0, false);
    else if (WIFSIGNALED(status))
        emit finished(WTERMSIG(status), true);
    else
        emit finished(WEXITSTATUS(status), false);
}

} // namespace tevcef
