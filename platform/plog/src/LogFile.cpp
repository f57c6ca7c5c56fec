#include "plog/LogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plog {
namespace detail {

bool LogFile::open(const std::string &path)
{
    close();
    do {
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        return false;
    // The log is its user's alone, also a file that an earlier version made 0644.
    ::fchmod(m_fd, S_IRUSR | S_IWUSR);
    return true;
}

void LogFile::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

long long LogFile::size() const
{
    struct stat info;
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return 0;
    return info.st_size;
}

bool LogFile::write(const char *data, size_t size)
{
    if (m_fd < 0)
        return false;
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The system may take fewer bytes than asked: when 60 of 100 are written, the loop goes on
        // from byte 60 with 40 left.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace detail
} // namespace plog
