/*
 * Reads the permission bits of files and finds out who can open them. A listed tree can be handed
 * to the mode comparison, which looks up one path after another. The access check does not judge
 * by mode bits: it forks a child that gives up root and really opens the paths, so the folders
 * above them count as well.
 */
#include "FileModes.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tevtest {

int modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type and keeps the set-id and sticky bits: st_mode 0100644 gives
    // 0644.
    return static_cast<int>(info.st_mode & 07777);
}

ScopedUmask::ScopedUmask(mode_t mask) : m_previous(::umask(mask)) { }

ScopedUmask::~ScopedUmask()
{
    ::umask(m_previous);
}

QStringList entriesUnder(const QString &root)
{
    QStringList entries;
    if (!QFileInfo::exists(root))
        return entries;
    entries << root;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

std::string modesOtherThan(const QStringList &entries, int folderMode, int fileMode)
{
    QStringList odd;
    for (const QString &path : entries) {
        const QFileInfo info(path);
        const int wanted = info.isDir() && !info.isSymLink() ? folderMode : fileMode;
        const int mode = modeOf(path);
        if (mode != wanted)
            odd << QStringLiteral("%1 %2").arg(mode, 4, 8, QLatin1Char('0')).arg(path);
    }
    return odd.join(QLatin1Char('\n')).toStdString();
}

std::optional<QStringList> readableByAnotherUser(const QStringList &paths)
{
    if (::geteuid() != 0)
        return std::nullopt;
    // Everything the child needs is made before the fork: after it only system calls run.
    std::vector<QByteArray> names;
    for (const QString &path : paths)
        names.push_back(QFile::encodeName(path));
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        ::close(pipeEnds[0]);
        const gid_t nobody = 65534;
        // The order matters: once the user id is no longer 0, the process may not change its
        // groups any more.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(2);
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            // Without O_NONBLOCK, opening a FIFO that has no writer would block the child.
            const int fd = ::open(names[i].constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                if (::write(pipeEnds[1], &i, sizeof i) != sizeof i)
                    ::_exit(3);
            }
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QStringList readable;
    int index = 0;
    // Reads up to end of file before waiting for the child, which could otherwise block on a full
    // pipe. End of file comes only because the parent closed its own write end.
    while (::read(pipeEnds[0], &index, sizeof index) == sizeof index)
        readable << paths.value(index);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return readable;
}

} // namespace tevtest
