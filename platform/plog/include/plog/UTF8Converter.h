#pragma once

#include <string>

namespace plog {

// Formatted text is UTF-8 already; a new file starts with the UTF-8 byte-order mark.
class UTF8Converter
{
public:
    static std::string header(const std::string &text) { return "\xEF\xBB\xBF" + text; }
    static const std::string &convert(const std::string &text) { return text; }
};

} // namespace plog
