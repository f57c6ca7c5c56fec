/*
 * Wraps a single QString, so text is held as UTF-16 and is converted only when it enters or leaves
 * in another encoding. The constructors and the std::string and std::wstring operators are
 * implicit, which lets literals and standard strings be passed straight to engine calls.
 */
#pragma once

// UTF-16 engine string with UTF-8 and wide-character conversions.

#include <QString>

#include <string>

class CefString
{
public:
    CefString() = default;
    CefString(const char *utf8) : m_text(QString::fromUtf8(utf8)) {}
    CefString(const std::string &utf8) : m_text(QString::fromStdString(utf8)) {}
    CefString(const wchar_t *wide) : m_text(QString::fromWCharArray(wide)) {}
    CefString(const std::wstring &wide) : m_text(QString::fromStdWString(wide)) {}
    CefString(const std::u16string &utf16) : m_text(QString::fromStdU16String(utf16)) {}
    CefString(const QString &text) : m_text(text) {}

    std::string ToString() const { return m_text.toStdString(); }
    std::wstring ToWString() const { return m_text.toStdWString(); }
    std::u16string ToString16() const { return m_text.toStdU16String(); }
    QString toQString() const { return m_text; }

    // Returns true for every input: malformed UTF-8 becomes replacement characters instead of an
    // error.
    bool FromString(const std::string &utf8)
    {
        m_text = QString::fromStdString(utf8);
        return true;
    }
    bool FromWString(const std::wstring &wide)
    {
        m_text = QString::fromStdWString(wide);
        return true;
    }

    bool empty() const { return m_text.isEmpty(); }
    // Counts UTF-16 code units, not characters: one emoji outside the basic plane gives 2 here,
    // while ToString() yields 4 bytes for it.
    size_t length() const { return static_cast<size_t>(m_text.size()); }
    size_t size() const { return length(); }
    void clear() { m_text.clear(); }
    // Points into this object's own buffer, so it must not be used after the string changes or is
    // destroyed.
    const char16_t *c_str() const { return reinterpret_cast<const char16_t *>(m_text.utf16()); }

    operator std::string() const { return ToString(); }
    operator std::wstring() const { return ToWString(); }

    friend bool operator==(const CefString &a, const CefString &b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CefString &a, const CefString &b) { return a.m_text != b.m_text; }
    // Case-sensitive ordering, which lets CefString serve as a key in sorted containers.
    friend bool operator<(const CefString &a, const CefString &b) { return a.m_text < b.m_text; }

private:
    QString m_text;
};
