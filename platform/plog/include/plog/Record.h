#pragma once

#include "plog/Severity.h"

#include <string>
#include <type_traits>

class QString;

namespace plog {

// One record: a severity and a message text in UTF-8. Items streamed into it are appended
// without separators, the way a standard output stream prints them.
class Record
{
public:
    explicit Record(Severity severity) : m_severity(severity) { }

    Severity getSeverity() const { return m_severity; }
    const std::string &getMessage() const { return m_message; }

    Record &operator<<(const QString &text);
    Record &operator<<(const char *text);
    Record &operator<<(const std::string &text)
    {
        m_message += text;
        return *this;
    }
    Record &operator<<(char c)
    {
        m_message += c;
        return *this;
    }
    // Integers in decimal (bool as 1 or 0).
    template<typename T,
             typename std::enable_if<std::is_integral<T>::value && !std::is_same<T, char>::value,
                                     int>::type
             = 0>
    Record &operator<<(T value)
    {
        m_message += std::to_string(value);
        return *this;
    }
    // Pointers as a standard output stream prints them: "0x" and lower-case hex, "0" for null.
    Record &operator<<(const void *pointer);
    Record &operator<<(std::nullptr_t) { return *this << static_cast<const void *>(nullptr); }

private:
    Severity m_severity;
    std::string m_message;
};

} // namespace plog
