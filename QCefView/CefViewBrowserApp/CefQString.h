#pragma once

#include "include/cef_string.h"

#include <QString>

// Engine strings (UTF-16) and Qt strings cross through UTF-8.
inline QString toQString(const CefString &text)
{
    return QString::fromStdString(text.ToString());
}

inline CefString toCefString(const QString &text)
{
    return CefString(text.toStdString());
}
