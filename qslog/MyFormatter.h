#pragma once

#include <plog/Record.h>

#include <string>

namespace plog {

// The log file's formatter: a record is its message text alone, with nothing added.
class MyFormatter
{
public:
    static std::string header() { return std::string(); }
    static const std::string &format(const Record &record) { return record.getMessage(); }
};

} // namespace plog
