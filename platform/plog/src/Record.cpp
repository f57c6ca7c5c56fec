/*
 * Turns streamed items into UTF-8 text at the end of the record's message, and shortens the source
 * path that record statements put first.
 */
#include "plog/Record.h"
#include "plog/Log.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>

namespace plog {

Record &Record::operator<<(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    m_message.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    return *this;
}

Record &Record::operator<<(const char *text)
{
    // A null string adds nothing; std::string must not be given one.
    if (text)
        m_message += text;
    return *this;
}

Record &Record::operator<<(const void *pointer)
{
    if (!pointer) {
        m_message += '0';
        return *this;
    }
    static const char digits[] = "0123456789abcdef";
    // Room for "0x" and two hex digits per byte. Digits come lowest first, so the buffer fills
    // from its end: 0x2f stores f, 2, x, 0.
    char buffer[2 + 2 * sizeof(void *)];
    char *end = buffer + sizeof buffer;
    char *p = end;
    for (auto value = reinterpret_cast<uintptr_t>(pointer); value; value >>= 4)
        *--p = digits[value & 0xf];
    *--p = 'x';
    *--p = '0';
    m_message.append(p, end);
    return *this;
}

namespace detail {

const char *relativePath(const char *file)
{
    static const char root[] = TEV_SOURCE_ROOT;
    const size_t rootLength = sizeof root - 1;
    if (file && rootLength && std::strncmp(file, root, rootLength) == 0)
        return file + rootLength;
    return file ? file : "";
}

} // namespace detail
} // namespace plog
