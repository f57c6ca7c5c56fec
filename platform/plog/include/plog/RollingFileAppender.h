#pragma once

#include "plog/Appender.h"
#include "plog/LogFile.h"
#include "plog/Record.h"

#include <algorithm>
#include <cassert>
#include <mutex>
#include <string>

namespace plog {

// Appends every record, formatted by `Formatter` and converted by `Converter`, to one file.
// The file is opened on the first record (and again on later records while it cannot be);
// when it is empty at that moment it first gets Converter::header(Formatter::header()).
// The file is never rolled over by this appender (its owner renames it when it wants a new
// one), so the maximum file count must be 0; the maximum size is kept, raised to at least 1000.
template<class Formatter, class Converter> class RollingFileAppender : public IAppender
{
public:
    explicit RollingFileAppender(const char *fileName, size_t maxFileSize = 0, int maxFiles = 0)
        : m_fileName(fileName ? fileName : ""), m_maxFileSize(std::max<size_t>(maxFileSize, 1000)),
          m_maxFiles(maxFiles)
    {
        assert(maxFiles == 0 && "rolling by file count is not provided");
    }

    void write(const Record &record) override
    {
        writeText(Converter::convert(Formatter::format(record)));
    }

    const std::string &fileName() const { return m_fileName; }
    size_t maxFileSize() const { return m_maxFileSize; }
    int maxFiles() const { return m_maxFiles; }

private:
    void writeText(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_file.isOpen()) {
            if (!m_file.open(m_fileName))
                return;
            if (m_file.size() == 0) {
                m_file.write(Converter::header(Formatter::header()) + text);
                return;
            }
        }
        m_file.write(text);
    }

    std::mutex m_mutex;
    std::string m_fileName;
    size_t m_maxFileSize;
    int m_maxFiles;
    detail::LogFile m_file;
};

} // namespace plog
