#pragma once

// Page values in transit: the page script encodes a call's arguments as JSON, the renderer
// decodes them into engine values; results go back the same way.
//
// Encoding: a string, a finite number other than -0, a boolean and null are themselves; an array
// is a JSON array of encoded elements; other values are objects tagged by "t": {"t":"u"}
// undefined, {"t":"d","v":"NaN"|"Infinity"|"-Infinity"|"-0"} other numbers, {"t":"f","n":name}
// a function, {"t":"o"} any other object.
// A result is {"v":<encoded value>}, {"e":<exception text>} or {} (undefined).

#include "include/cef_v8.h"

#include <QByteArray>

namespace tevcef::codec {

// The arguments of a call; a malformed text gives no arguments.
CefV8ValueList decodeArguments(const QByteArray &json);
CefRefPtr<CefV8Value> decodeValue(const QByteArray &json);

QByteArray encodeValue(CefRefPtr<CefV8Value> value);
QByteArray encodeResult(CefRefPtr<CefV8Value> value);
QByteArray encodeException(const QString &text);
QByteArray undefinedResult();

} // namespace tevcef::codec
