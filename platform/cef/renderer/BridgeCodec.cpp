/*
 * Turns the JSON text of page calls into engine values, and engine values back into JSON text for
 * the page. Decoding has a shortcut for a lone plain string; other text is parsed and walked
 * recursively. Encoding likewise writes simple scalar results directly and sends the rest through
 * a recursive walk. Both walks cut arrays off at the same depth limit, and the functions share no
 * mutable state. Malformed text raises no error: it ends as an empty argument list or as
 * undefined.
 */
#include "renderer/BridgeCodec.h"

#include "renderer/CefV8ValueImpl.h"
#include "wire/BridgeWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QTextCodec>

#include <cmath>
#include <limits>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tevcef::codec {

namespace {

using Kind = V8ValueImpl::Kind;

// No leaves the text to the JSON parser, Ascii allows a byte-for-byte conversion, and Utf8 needs a
// decoder that may still refuse the bytes.
enum class Plain { No, Ascii, Utf8 };

// Whether n bytes hold no controls, '"' or '\\', and whether they are all ASCII.
Plain plainText(const char *p, int n)
{
    int i = 0;
    unsigned wide = 0;
#if defined(__SSE2__)
    const __m128i control = _mm_set1_epi8(0x1f), quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    __m128i special = _mm_setzero_si128(), all = _mm_setzero_si128();
    // Whole blocks of 16 only, so no load reads past n; the byte loop below takes the tail. 37
    // bytes run two blocks here and indices 32 to 36 there.
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        all = _mm_or_si128(all, v);
        // The minimum with 0x1f equals the byte exactly when the byte is at most 0x1f. It has to
        // be unsigned: as signed values, the bytes from 0x80 up would count as controls.
        special = _mm_or_si128(
            special,
            _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, control), v),
                         _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash))));
    }
    if (_mm_movemask_epi8(special))
        return Plain::No;
    wide = unsigned(_mm_movemask_epi8(all));
#endif
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == '"' || c == '\\')
            return Plain::No;
        wide |= c & 0x80;
    }
    return wide ? Plain::Utf8 : Plain::Ascii;
}

// Arrays nested deeper than this arrive as null.
constexpr int MaxDepth = 256;

CefRefPtr<CefV8Value> fromJson(const QJsonValue &json, int depth)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return CefV8Value::CreateBool(json.toBool());
    case QJsonValue::Double:
        return CefV8Value::CreateDouble(json.toDouble());
    case QJsonValue::String:
        return CefV8Value::CreateString(json.toString());
    case QJsonValue::Array: {
        // decodeArguments starts its elements at depth 1, so the argument list itself uses up one
        // level: 255 arrays inside one another survive, the 256th becomes null.
        if (depth >= MaxDepth)
            return CefV8Value::CreateNull();
        const QJsonArray array = json.toArray();
        auto value = CefV8Value::CreateArray(array.size());
        for (int i = 0; i < array.size(); ++i)
            value->SetValue(i, fromJson(array.at(i), depth + 1));
        return value;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // A missing tag, or one that is not a string, reads as empty text and ends at the plain
        // object below.
        const QString tag = object.value(QLatin1String("t")).toString();
        if (tag == QLatin1String("u"))
            return CefV8Value::CreateUndefined();
        if (tag == QLatin1String("d")) {
            const QString v = object.value(QLatin1String("v")).toString();
            if (v == QLatin1String("-0"))
                return CefV8Value::CreateDouble(-0.0);
            if (v == QLatin1String("Infinity"))
                return CefV8Value::CreateDouble(std::numeric_limits<double>::infinity());
            if (v == QLatin1String("-Infinity"))
                return CefV8Value::CreateDouble(-std::numeric_limits<double>::infinity());
            // Reached by "NaN" and by every text not matched above.
            return CefV8Value::CreateDouble(std::numeric_limits<double>::quiet_NaN());
        }
        if (tag == QLatin1String("f"))
            return V8ValueImpl::function(object.value(QLatin1String("n")).toString());
        // Only the kind crosses, no properties; unknown tags end here as well as "o".
        return new V8ValueImpl(Kind::Object);
    }
    default:
        return CefV8Value::CreateNull();
    }
}

// open holds the arrays on the path from the root to this value, not all arrays seen so far. In
// [b, b] the array b is erased after its first visit and so is written in full twice; only an
// array inside itself is cut.
QJsonValue toJson(CefV8Value *value, std::set<CefV8Value *> &open, int depth)
{
    QJsonObject tagged;
    if (!value || value->IsUndefined()) {
        tagged.insert(QLatin1String("t"), QLatin1String("u"));
        return tagged;
    }
    if (value->IsNull())
        return QJsonValue::Null;
    if (value->IsBool())
        return value->GetBoolValue();
    if (value->IsString())
        return value->GetStringValue().toQString();
    if (value->IsDouble()) {
        const double d = value->GetDoubleValue();
        // -0 compares equal to 0.0, so only the sign bit tells them apart. JSON numbers have no
        // form for NaN or the infinities, hence the tagged object.
        if (std::isfinite(d) && !(d == 0.0 && std::signbit(d)))
            return d;
        tagged.insert(QLatin1String("t"), QLatin1String("d"));
        tagged.insert(QLatin1String("v"),
                      std::isnan(d) ? QLatin1String("NaN")
                          : std::isinf(d)
                          ? (d > 0 ? QLatin1String("Infinity") : QLatin1String("-Infinity"))
                          : QLatin1String("-0"));
        return tagged;
    }
    if (value->IsArray()) {
        // An array that holds itself, or one nested too deep, arrives as null.
        if (depth >= MaxDepth || open.count(value))
            return QJsonValue::Null;
        open.insert(value);
        QJsonArray array;
        const int n = value->GetArrayLength();
        // The reference GetValue returns lasts until append is done, which keeps the element alive
        // while its raw pointer sits in open.
        for (int i = 0; i < n; ++i)
            array.append(toJson(value->GetValue(i).get(), open, depth + 1));
        open.erase(value);
        return array;
    }
    // Objects and functions cannot be handed to the page.
    return QJsonValue::Null;
}

} // namespace

CefV8ValueList decodeArguments(const QByteArray &json)
{
    CefV8ValueList list;
    if (json == "[]")
        return list;
    // One string without escapes (the common call): no parse.
    if (json.size() >= 4 && json.startsWith("[\"") && json.endsWith("\"]")) {
        // The minimum of 4 bytes keeps the opening and closing pairs from overlapping, as they
        // would in ["]. For ["ab"] p is at the a and n is 2; [""] gives n = 0 and an empty string.
        // ["a","b"] gets this far too, but its inner quotes make plainText answer No.
        const char *p = json.constData() + 2;
        const int n = json.size() - 4;
        const Plain plain = plainText(p, n);
        if (plain == Plain::Ascii) {
            list.push_back(CefV8Value::CreateString(QString::fromLatin1(p, n)));
            return list;
        }
        if (plain == Plain::Utf8) {
            // A leading byte order mark is part of the text; damaged UTF-8 is left to the parser.
            QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
            const QString text = QTextCodec::codecForMib(106)->toUnicode(p, n, &state);
            // remainingChars catches a sequence cut off at the end of the text, which invalidChars
            // alone would miss.
            if (state.invalidChars == 0 && state.remainingChars == 0) {
                list.push_back(CefV8Value::CreateString(text));
                return list;
            }
        }
    }
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray())
        return list;
    const QJsonArray array = doc.array();
    list.reserve(static_cast<size_t>(array.size()));
    for (const QJsonValue &v : array)
        list.push_back(fromJson(v, 1));
    return list;
}

CefRefPtr<CefV8Value> decodeValue(const QByteArray &json)
{
    // Wrapped so that scalars parse too.
    const CefV8ValueList list = decodeArguments("[" + json + "]");
    // Text such as 1,2 becomes a list of two once wrapped, and damaged or empty text a list of
    // none; both give undefined.
    return list.size() == 1 ? list.front() : CefV8Value::CreateUndefined();
}

QByteArray encodeValue(CefRefPtr<CefV8Value> value)
{
    std::set<CefV8Value *> open;
    QJsonArray wrapper;
    wrapper.append(toJson(value.get(), open, 0));
    QByteArray text = QJsonDocument(wrapper).toJson(QJsonDocument::Compact);
    // Drops the wrapper's brackets: [5] becomes 5. The array is there because a QJsonDocument
    // holds an array or an object at its top, not a scalar.
    return text.mid(1, text.size() - 2);
}

QByteArray encodeResult(CefRefPtr<CefV8Value> value)
{
    if (!value || value->IsUndefined())
        return undefinedResult();
    // Scalars as the JSON writer would put them, without building a document.
    if (value->IsBool())
        return value->GetBoolValue() ? "{\"v\":true}" : "{\"v\":false}";
    if (value->IsNull())
        return "{\"v\":null}";
    if (value->IsInt())
        return "{\"v\":" + QByteArray::number(value->GetIntValue()) + '}';
    if (value->IsDouble()) {
        const double d = value->GetDoubleValue();
        // Shortest digits that read back as the same double, so 0.1 stays 0.1. The other numbers
        // go on to encodeValue for their tag: -0 gives {"v":{"t":"d","v":"-0"}}.
        if (std::isfinite(d) && !(d == 0.0 && std::signbit(d)))
            return "{\"v\":" + QByteArray::number(d, 'g', QLocale::FloatingPointShortest) + '}';
    }
    return "{\"v\":" + encodeValue(value) + "}";
}

QByteArray encodeException(const QString &text)
{
    // Built as a document so that quotes, backslashes and line breaks in the text are escaped.
    QJsonObject object;
    object.insert(QLatin1String("e"), text);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray undefinedResult()
{
    return wire::UndefinedResult;
}

} // namespace tevcef::codec
