/*
 * Turns an INI path into an open QSettings object or a null pointer, with one report for a file
 * that cannot be used. openChecked drives it: inspect examines the path through the file system, a
 * version that QSettings already refused is dropped silently, and only then is QSettings
 * constructed and its status checked. The public functions differ in what a missing file gives:
 * null for reading, a new object for writing. One mutex guards the record of reports and refusals,
 * which lasts as long as the process.
 */
#include "PSettingsFile.h"

#include "QsLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which version of a file was seen: QSettings parses a file again only once it has changed, so
// an error it reported stays valid until then.
struct FileStamp
{
    // Replacing a file normally changes the inode; rewriting it in place changes the size or the
    // time.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp &other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs;
    }
};

// Guards the variables below. It is not recursive, so a caller must have released it before
// calling report().
QMutex g_reportLock;
QSet<QString> g_reported;              // files reported so far, by absolute path
QStringList g_kept;                    // reports made before the log existed
bool g_logging = false;
QHash<QString, FileStamp> g_refused;   // files QSettings could not read, by absolute path

// One of three outcomes: missing (exists false, reason empty), unusable (exists true, reason set)
// or readable (exists true, reason empty, stamp filled).
struct Inspection
{
    bool exists = false;
    QString reason; // empty: readable or missing
    FileStamp stamp; // of a readable file
};

Inspection unreadable(const QString &reason)
{
    Inspection found;
    found.exists = true;
    found.reason = reason;
    return found;
}

QString absolutePath(const QString &path)
{
    // Makes different spellings share one entry: in /etc, "a/../b.ini" becomes "/etc/b.ini". Links
    // are not resolved, so a link and its target count as two files.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString kindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

Inspection inspect(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat target;
    if (::stat(name.constData(), &target) != 0) {
        // Saved at once, because the lstat below may overwrite errno.
        const int error = errno;
        struct stat link;
        // stat follows links and lstat does not: when only lstat succeeds, the name is a link
        // whose target is gone.
        if (error == ENOENT && ::lstat(name.constData(), &link) == 0)
            return unreadable(QStringLiteral("a link to a missing file"));
        // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist
        // either: missing, not unreadable.
        if (error == ENOENT || error == ENOTDIR)
            return {};
        return unreadable(qt_error_string(error));
    }
    if (!S_ISREG(target.st_mode))
        return unreadable(kindText(target.st_mode));
    // Non-blocking, in case the name was given to a FIFO since the stat.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return unreadable(qt_error_string(errno));
    struct stat opened;
    const bool regular = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    ::close(fd);
    if (!regular)
        return unreadable(kindText(opened.st_mode));
    Inspection found;
    found.exists = true;
    // Taken from the open descriptor, not from the first stat, so it describes the file that could
    // really be opened. The cast keeps the product in 64 bits: 2 s and 5 ns give 2000000005.
    found.stamp = { opened.st_dev, opened.st_ino, opened.st_size,
                    qint64(opened.st_mtim.tv_sec) * 1000000000 + opened.st_mtim.tv_nsec };
    return found;
}

void report(const QString &file, const QString &reason)
{
    QMutexLocker locker(&g_reportLock);
    // The first reason wins: a later failure of the same path stays silent, even for another
    // reason.
    if (g_reported.contains(file))
        return;
    g_reported.insert(file);
    const QString line
        = QStringLiteral("settings file %1 cannot be read (%2), its defaults are used")
              .arg(file, reason);
    if (g_logging) {
        QLOG_ERROR() << qUtf8Printable(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    g_kept << line;
}

QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("QSettings: format error")
                                            : QStringLiteral("QSettings: access error");
}

// True when QSettings could not read this version of the file before.
bool refusedBefore(const QString &path, const FileStamp &stamp)
{
    QMutexLocker locker(&g_reportLock);
    // Usually nothing was refused, and this saves working out the absolute path.
    if (g_refused.isEmpty())
        return false;
    const auto refused = g_refused.constFind(absolutePath(path));
    return refused != g_refused.constEnd() && *refused == stamp;
}

std::unique_ptr<QSettings> openChecked(const QString &path, bool openMissing)
{
    const Inspection found = inspect(path);
    if (!found.reason.isEmpty()) {
        report(absolutePath(path), found.reason);
        return nullptr;
    }
    if (!found.exists && !openMissing)
        return nullptr;
    if (found.exists && refusedBefore(path, found.stamp))
        return nullptr;
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError) {
        const QString file = absolutePath(path);
        {
            // The inner block ends the lock before report() takes the same mutex.
            QMutexLocker locker(&g_reportLock);
            g_refused.insert(file, found.stamp);
        }
        report(file, statusText(settings->status()));
        return nullptr;
    }
    return settings;
}

} // namespace

namespace PSettingsFile {

std::unique_ptr<const QSettings> open(const QString &path)
{
    return openChecked(path, false);
}

QVariant value(const QString &path, const QString &key, const QVariant &fallback)
{
    const std::unique_ptr<const QSettings> settings = open(path);
    return settings ? settings->value(key, fallback) : fallback;
}

std::unique_ptr<QSettings> openForWriting(const QString &path)
{
    return openChecked(path, true);
}

void startLogging()
{
    // Held over the switch and the replay, so a report from another thread is either among the
    // kept lines or goes to the log afterwards; none falls between. A second call finds the list
    // empty and writes nothing twice.
    QMutexLocker locker(&g_reportLock);
    g_logging = true;
    for (const QString &line : qAsConst(g_kept))
        QLOG_ERROR() << qUtf8Printable(line);
    g_kept.clear();
}

} // namespace PSettingsFile
