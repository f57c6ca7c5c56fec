#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

#include <sys/types.h>

namespace tevtest {

// The permission bits of a path (links followed); -1 when it does not exist.
int modeOf(const QString &path);

// The process's umask for the object's lifetime (child processes started meanwhile inherit it).
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t m_previous;
};

// `root` and everything below it, links not followed.
QStringList entriesUnder(const QString &root);
// "0644 path" lines of the entries whose mode is not `folderMode` (folders) or `fileMode`
// (everything else); empty when all are as asked.
std::string modesOtherThan(const QStringList &entries, int folderMode, int fileMode);

// The paths that another local user (uid and gid 65534, no groups) can open for reading: files
// it could read, folders it could list. Only root can act as another user: nullopt otherwise.
std::optional<QStringList> readableByAnotherUser(const QStringList &paths);

} // namespace tevtest
