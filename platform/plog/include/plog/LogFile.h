#pragma once

#include <cstddef>
#include <string>

namespace plog {
namespace detail {

// An append-only file written with one system write per call, no buffering.
class LogFile
{
public:
    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Opens or creates (mode 0644) `path` for appending; missing folders are not created.
    bool open(const std::string &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    // Current size of the open file, 0 when it is not open.
    long long size() const;
    // Writes all of `data`; false when the system refused part of it.
    bool write(const char *data, size_t size);
    bool write(const std::string &data) { return write(data.data(), data.size()); }

private:
    int m_fd = -1;
};

} // namespace detail
} // namespace plog
