/*
 * Makes folders and files with owner-only modes through POSIX calls. makeFolder works down from
 * the outermost missing level, and openForAppend creates the file itself before handing the
 * descriptor to QFile. Failures return false, except that a failed chmod on a folder is ignored.
 */
#include "PPrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PPrivateFiles {

namespace {

constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool makeFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QByteArray target = QFile::encodeName(clean);
    struct stat info;
    if (::stat(target.constData(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            return false;
        // A folder of another user is accepted with its mode unchanged.
        if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != kFolderMode)
            ::chmod(target.constData(), kFolderMode);
        return true;
    }
    // The missing levels, outermost first, each made 0700 (set again: a umask may take the
    // owner's bits too).
    QStringList missing;
    // With only /a present, /a/b/c gives the list /a/b, /a/b/c.
    for (QString level = clean; !level.isEmpty() && !isFolder(QFile::encodeName(level));
         level = QFileInfo(level).path()) {
        missing.prepend(level);
        // The root is its own parent, so going up further would never end.
        if (level == QFileInfo(level).path())
            break;
    }
    // A level that another process makes meanwhile (EEXIST) is accepted with its mode unchanged.
    for (const QString &level : missing) {
        const QByteArray name = QFile::encodeName(level);
        if (::mkdir(name.constData(), kFolderMode) == 0)
            ::chmod(name.constData(), kFolderMode);
        else if (errno != EEXIST)
            return false;
    }
    return isFolder(target);
}

bool restrictFile(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), kFileMode) == 0;
}

bool openForAppend(QFile &file)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(file.fileName()).constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    // QFile takes over the descriptor only when this succeeds; otherwise it must be closed here or
    // it leaks.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace PPrivateFiles
