#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>

namespace tevtest {

// Captures what is written to a file descriptor (1: standard output, 2: standard error) from
// construction until stop() or the end of the object's life.
class OutputCapture
{
public:
    explicit OutputCapture(int fd) : m_fd(fd)
    {
        std::fflush(nullptr);
        m_file = std::tmpfile();
        if (m_file == nullptr)
            return;
        m_saved = ::dup(fd);
        ::dup2(::fileno(m_file), fd);
    }
    ~OutputCapture()
    {
        stop();
        if (m_file)
            std::fclose(m_file);
    }
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // What was written so far, while capturing goes on.
    std::string peek() const
    {
        std::fflush(nullptr);
        return written();
    }

    // Stops capturing and returns everything written while it captured.
    std::string stop()
    {
        if (m_saved >= 0) {
            std::fflush(nullptr);
            ::dup2(m_saved, m_fd);
            ::close(m_saved);
            m_saved = -1;
        }
        return written();
    }

private:
    std::string written() const
    {
        std::string text;
        if (m_file == nullptr)
            return text;
        char chunk[4096];
        off_t offset = 0;
        ssize_t n;
        while ((n = ::pread(::fileno(m_file), chunk, sizeof chunk, offset)) > 0) {
            text.append(chunk, static_cast<size_t>(n));
            offset += n;
        }
        return text;
    }

    int m_fd;
    int m_saved = -1;
    std::FILE *m_file = nullptr;
};

} // namespace tevtest
