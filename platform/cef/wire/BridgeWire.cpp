/*
 * Turns calls, results, messages and browser events into length-prefixed byte frames and back.
 * Each encoder fills a payload through frame(), which adds the length; FrameReader gathers bytes
 * and next() decodes them in place. Both directions rely on the same field order and QDataStream
 * version, so a change to an encoder needs the matching change in next(). Value lists pass through
 * writeEntry() and readEntry(), which recurse into nested containers under one shared depth bound.
 * Helpers beside them find native declarations in extension code and build the JSON text of a
 * single string argument.
 */
#include "wire/BridgeWire.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tevcef::wire {

// The defaults are 268435456 bytes for a payload and, with 8388608 kept back, 260046848 for
// arguments. These are separate variables, so lowering one does not move the other.
quint32 Limits::frameLimit = Limits::DefaultFrame;
quint32 Limits::argumentLimit = Limits::DefaultFrame - Limits::HeaderRoom;

QByteArray overLimitResult(const char *what, quint32 limit)
{
    // Gives for example {"l":268435456,"w":"result"}. The word goes in unescaped, so it must hold
    // no quotes or backslashes.
    return QByteArray("{\"l\":") + QByteArray::number(limit) + ",\"w\":\"" + what + "\"}";
}

const QRegularExpression &nativeDeclaration()
{
    // Built once, on first use. The parentheses must be empty apart from white space: "native
    // function add();" gives add, while "native function add(a);" does not match.
    static const QRegularExpression declaration(
        QStringLiteral("native\\s+function\\s+([A-Za-z_$][A-Za-z0-9_$]*)\\s*\\(\\s*\\)\\s*;?"));
    return declaration;
}

QStringList declaredNativeFunctions(const QString &code)
{
    // A name declared twice appears twice; RendererRuntime folds the list into a set.
    QStringList names;
    auto it = nativeDeclaration().globalMatch(code);
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

namespace {

// Copies n characters of printable ASCII without '"' or '\\' as bytes; false (and to is left in
// any state) when another character is among them.
bool narrowPlain(const char16_t *from, int n, char *to)
{
    int i = 0;
#if defined(__SSE2__)
    // The vector loop lets 0x7f through while the tail loop rejects it. The output is the same,
    // since the slow path of encodeStringArgument() also writes 0x7f as a plain byte.
    const __m128i low = _mm_set1_epi16(0x20), high = _mm_set1_epi16(0x7f);
    const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\');
    // Gathers the findings of all blocks, so the loop needs no early exit and one check after it
    // is enough.
    __m128i special = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 8));
        // Signed: characters from U+8000 on are below 0x20.
        for (const __m128i v : { a, b })
            special = _mm_or_si128(
                special,
                _mm_or_si128(
                    _mm_or_si128(_mm_cmplt_epi16(v, low), _mm_cmpgt_epi16(v, high)),
                    _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash))));
        // Narrows 16 characters to 16 bytes. Characters above 0xff do not survive this, but they
        // are marked in special, and the caller then drops the output.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packus_epi16(a, b));
    }
    if (_mm_movemask_epi8(special))
        return false;
#endif
    // Handles the characters left over after the blocks of 16, or the whole text without SSE2.
    for (; i < n; ++i) {
        const char16_t c = from[i];
        if (c < 0x20 || c > 0x7e || c == u'"' || c == u'\\')
            return false;
        to[i] = char(c);
    }
    return true;
}

} // namespace

QByteArray encodeStringArgument(const QString &text)
{
    const int n = text.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    // Most texts are printable ASCII without quotes or backslashes: one byte per character.
    {
        // Four bytes more than the text, for brackets and quotes: ab becomes the six bytes ["ab"].
        // If the copy fails, this buffer is dropped and the text is encoded from the start below.
        QByteArray out(n + 4, Qt::Uninitialized);
        char *d = out.data();
        if (narrowPlain(p, n, d + 2)) {
            d[0] = '[';
            d[1] = '"';
            d[n + 2] = '"';
            d[n + 3] = ']';
            return out;
        }
    }
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    // A starting guess with room for some escapes; the array grows when the text needs more, up to
    // six bytes for one character.
    out.reserve(n + n / 4 + 16);
    out += "[\"";
    auto escape = [&](char16_t c) {
        const char e[6]
            = { '\\', 'u', hex[c >> 12], hex[(c >> 8) & 15], hex[(c >> 4) & 15], hex[c & 15] };
        out.append(e, 6);
    };
    for (int i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x20 && c < 0x80) {
            if (c == u'"' || c == u'\\')
                out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            const char *named = c == u'\b' ? "b"
                : c == u'\f'               ? "f"
                : c == u'\n'               ? "n"
                : c == u'\r'               ? "r"
                : c == u'\t'               ? "t"
                                           : nullptr;
            if (named) {
                out += '\\';
                out += *named;
            } else {
                escape(c);
            }
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00
                   && p[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
            // written as F0 9F 98 80.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            // The low half is used up too, or the loop would meet it again as an unpaired
            // surrogate.
            ++i;
            out += char(0xF0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3F));
            out += char(0x80 | ((u >> 6) & 0x3F));
            out += char(0x80 | (u & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so it travels as an ASCII
            // escape.
            escape(c);
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    out += "\"]";
    return out;
}

namespace {

// Containers nested deeper than this travel as null.
constexpr int MaxDepth = 512;

void writeEntry(QDataStream &out, const ValueEntry &entry, int depth);

// depth is already that of the dictionary's entries, unlike in readDictionary(), which adds the
// one itself.
void writeDictionary(QDataStream &out, const DictionaryValueImpl &dict, int depth)
{
    out << quint32(dict.entries().size());
    for (const auto &item : dict.entries()) {
        out << item.first;
        writeEntry(out, item.second, depth);
    }
}

void writeEntry(QDataStream &out, const ValueEntry &entry, int depth)
{
    const bool container = std::holds_alternative<CefRefPtr<ListValueImpl>>(entry)
        || std::holds_alternative<CefRefPtr<DictionaryValueImpl>>(entry);
    // Entries of the top list have depth 1, so containers at depths 1 to 511 are written and one
    // at 512 becomes null. This bounds the recursion and keeps the output within what readEntry()
    // accepts.
    if (container && depth >= MaxDepth) {
        out << quint8(VTYPE_NULL);
        return;
    }
    // The type byte tells readEntry() how to read what follows; a null is this byte alone.
    out << quint8(entryType(entry));
    switch (entryType(entry)) {
    case VTYPE_BOOL:
        out << std::get<bool>(entry);
        break;
    case VTYPE_INT:
        out << qint32(std::get<int>(entry));
        break;
    case VTYPE_DOUBLE:
        out << std::get<double>(entry);
        break;
    case VTYPE_STRING:
        out << std::get<QString>(entry);
        break;
    case VTYPE_BINARY:
        out << std::get<CefRefPtr<BinaryValueImpl>>(entry)->bytes();
        break;
    case VTYPE_DICTIONARY:
        writeDictionary(out, *std::get<CefRefPtr<DictionaryValueImpl>>(entry), depth + 1);
        break;
    case VTYPE_LIST: {
        const ListValueImpl &list = *std::get<CefRefPtr<ListValueImpl>>(entry);
        out << quint32(list.entries().size());
        for (const ValueEntry &e : list.entries())
            writeEntry(out, e, depth + 1);
        break;
    }
    default:
        break;
    }
}

bool readEntry(QDataStream &in, ValueEntry &entry, int depth);

CefRefPtr<DictionaryValueImpl> readDictionary(QDataStream &in, int depth)
{
    quint32 size = 0;
    in >> size;
    CefRefPtr<DictionaryValueImpl> dict = new DictionaryValueImpl;
    // The count comes from the stream and reserves nothing, so one larger than the data just ends
    // at the first failed read. A key that occurs twice keeps the later value.
    for (quint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i) {
        QString key;
        in >> key;
        ValueEntry e;
        if (!readEntry(in, e, depth + 1))
            return nullptr;
        dict->entries()[key] = std::move(e);
    }
    return in.status() == QDataStream::Ok ? dict : nullptr;
}

bool readEntry(QDataStream &in, ValueEntry &entry, int depth)
{
    // The writer's deepest entries, inside a container at depth 511, have depth 512 and pass.
    // Anything deeper fails the whole list.
    if (depth > MaxDepth)
        return false;
    quint8 type = 0;
    in >> type;
    switch (type) {
    case VTYPE_NULL:
        entry = std::monostate();
        break;
    case VTYPE_BOOL: {
        bool b = false;
        in >> b;
        entry = b;
        break;
    }
    case VTYPE_INT: {
        qint32 i = 0;
        in >> i;
        entry = int(i);
        break;
    }
    case VTYPE_DOUBLE: {
        double d = 0;
        in >> d;
        entry = d;
        break;
    }
    case VTYPE_STRING: {
        QString s;
        in >> s;
        entry = s;
        break;
    }
    case VTYPE_BINARY: {
        QByteArray b;
        in >> b;
        entry = CefRefPtr<BinaryValueImpl>(new BinaryValueImpl(b));
        break;
    }
    case VTYPE_DICTIONARY: {
        auto dict = readDictionary(in, depth);
        if (!dict)
            return false;
        entry = dict;
        break;
    }
    case VTYPE_LIST: {
        auto list = readList(in, depth + 1);
        if (!list)
            return false;
        entry = list;
        break;
    }
    // An unknown type gives no hint of its length, so nothing after it could be read.
    default:
        return false;
    }
    // A read past the end sets the status and leaves a zero or empty value; this check keeps that
    // from passing as real data.
    return in.status() == QDataStream::Ok;
}

// Call arguments at least this long are not copied out of the reader's buffer.
constexpr quint32 LongArguments = 64 * 1024;

// A frame: 4-byte big-endian payload length, then the payload (type byte and fields); empty when
// the payload is over the limit.
template<class Fill> QByteArray frame(FrameType type, Fill fill)
{
    // Four bytes hold the place of the length, and Append makes the stream write after them. The
    // inner block ends the stream before the array is measured.
    QByteArray bytes(4, '\0');
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        // Must equal the version set in FrameReader::next(), so that both ends agree on the form
        // of each field.
        out.setVersion(QDataStream::Qt_5_15);
        out << quint8(type);
        fill(out);
    }
    // The length counts the type byte but not itself: a browser event has 1 + 4 + 1 bytes of
    // payload, so the prefix says 6 and the frame takes 10.
    if (quint32(bytes.size() - 4) > Limits::frameLimit)
        return QByteArray();
    qToBigEndian<quint32>(quint32(bytes.size() - 4), bytes.data());
    return bytes;
}

} // namespace

void writeList(QDataStream &out, const ListValueImpl &list)
{
    out << quint32(list.entries().size());
    for (const ValueEntry &e : list.entries())
        writeEntry(out, e, 1);
}

// Returns null for a truncated list or a bad entry, not a partly filled list. depth is that of the
// list's own entries; next() passes 1 to match writeList().
CefRefPtr<ListValueImpl> readList(QDataStream &in, int depth)
{
    quint32 size = 0;
    in >> size;
    CefRefPtr<ListValueImpl> list = new ListValueImpl;
    for (quint32 i = 0; i < size && in.status() == QDataStream::Ok; ++i) {
        ValueEntry e;
        if (!readEntry(in, e, depth))
            return nullptr;
        list->entries().push_back(std::move(e));
    }
    return in.status() == QDataStream::Ok ? list : nullptr;
}

QByteArray encodeHello(const QVector<Extension> &extensions)
{
    return frame(FrameType::Hello, [&](QDataStream &out) {
        out << quint32(extensions.size());
        for (const Extension &e : extensions)
            out << e.name << e.code;
    });
}

QByteArray encodeCall(const Call &call)
{
    return frame(FrameType::Call, [&](QDataStream &out) {
        // args must stay the last field: next() relies on it running to the end of the payload
        // when it takes long arguments without a copy.
        out << call.id << call.browserId << call.extension << call.contextId << call.mainFrame
            << call.frameUrl << call.name << call.args;
    });
}

QByteArray encodeCallResult(const CallResult &result)
{
    return frame(FrameType::CallResult,
                 [&](QDataStream &out) { out << result.id << result.result; });
}

QByteArray encodeMessage(FrameType type, qint32 browserId, const QString &name,
                         const ListValueImpl *arguments)
{
    return frame(type, [&](QDataStream &out) {
        out << browserId << name;
        // A missing list is written as a count of zero, so the reader gets an empty list and not
        // null.
        if (arguments)
            writeList(out, *arguments);
        else
            out << quint32(0);
    });
}

QByteArray encodeBrowserEvent(FrameType type, const BrowserEvent &event)
{
    // popup is written for each kind of browser event, because the reader expects it for all
    // three.
    return frame(type, [&](QDataStream &out) { out << event.browserId << event.popup; });
}

void FrameReader::readFrom(QIODevice *device)
{
    const qint64 available = device->bytesAvailable();
    if (available <= 0)
        return;
    const int at = m_buffer.size();
    // Room for the whole of a long frame at once, when its length is known.
    if (m_buffer.size() - m_offset >= 4) {
        // m_offset stands at the start of a frame, so these bytes are its length. A length over
        // the limit reserves nothing here and is left for next() to report.
        const quint32 size = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
        if (size <= Limits::frameLimit)
            m_buffer.reserve(int(qMin<qint64>(m_offset + 4 + qint64(size), INT_MAX)));
    }
    // Grown by what the device announced, filled in place, then cut back to what read() gave. A
    // failed read returns -1 and so adds nothing.
    m_buffer.resize(at + int(qMin<qint64>(available, INT_MAX - at)));
    const qint64 read = device->read(m_buffer.data() + at, m_buffer.size() - at);
    m_buffer.resize(at + int(qMax<qint64>(read, 0)));
}

std::optional<Frame> FrameReader::next()
{
    // Damage is final: once a length or a payload cannot be believed, the start of the next frame
    // is not known either.
    if (m_damaged)
        return std::nullopt;
    const int available = m_buffer.size() - m_offset;
    if (available < 4)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    // Zero cannot be a frame's length, since the type byte alone makes it 1.
    if (size == 0 || size > Limits::frameLimit) {
        m_damaged = true;
        return std::nullopt;
    }
    // Part of a frame is not damage; m_offset stays where it is, and a later call tries again with
    // more bytes.
    if (quint32(available - 4) < size)
        return std::nullopt;
    // Read in place; the buffer is not touched until the frame is decoded.
    const QByteArray payload
        = QByteArray::fromRawData(m_buffer.constData() + m_offset + 4, int(size));
    const int start = m_offset + 4;
    m_offset += 4 + int(size);
    // Drops consumed bytes on each way out from here, once decoding is done. A used-up buffer is
    // cleared; otherwise the front is cut only when it exceeds 65536 bytes and half the buffer, so
    // fewer bytes move than are dropped. With 70000 consumed of 100000, 30000 move; with 70000 of
    // 200000, nothing does.
    struct Compact
    {
        FrameReader &reader;
        ~Compact()
        {
            if (reader.m_offset == reader.m_buffer.size()) {
                reader.m_buffer.clear();
                reader.m_offset = 0;
            } else if (reader.m_offset > 65536 && reader.m_offset * 2 > reader.m_buffer.size()) {
                reader.m_buffer.remove(0, reader.m_offset);
                reader.m_offset = 0;
            }
        }
    } compact{ *this };

    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_5_15);
    quint8 type = 0;
    in >> type;
    Frame f;
    f.type = FrameType(type);
    int argumentsAt = -1;
    switch (f.type) {
    case FrameType::Hello: {
        quint32 count = 0;
        in >> count;
        for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
            Extension e;
            in >> e.name >> e.code;
            f.extensions.push_back(e);
        }
        break;
    }
    case FrameType::Call:
        in >> f.call.id >> f.call.browserId >> f.call.extension >> f.call.contextId
            >> f.call.mainFrame >> f.call.frameUrl >> f.call.name;
        // Long arguments of the last frame in the buffer keep the buffer instead of a copy.
        if (m_offset == m_buffer.size() && size - in.device()->pos() > LongArguments) {
            // Reads by hand the length that QDataStream writes before a byte array. It must cover
            // exactly the rest of the payload; the bytes are then skipped and taken below with the
            // buffer itself.
            quint32 length = 0;
            in >> length;
            argumentsAt = int(in.device()->pos());
            if (in.status() == QDataStream::Ok && length == size - quint32(argumentsAt))
                in.skipRawData(int(length));
            else
                in.setStatus(QDataStream::ReadCorruptData);
        } else {
            in >> f.call.args;
        }
        break;
    case FrameType::CallResult:
        in >> f.result.id >> f.result.result;
        break;
    case FrameType::MessageToRenderer:
    case FrameType::MessageToBrowser:
    case FrameType::StartInfo:
        in >> f.message.browserId >> f.message.name;
        f.message.arguments = readList(in, 1);
        if (!f.message.arguments)
            in.setStatus(QDataStream::ReadCorruptData);
        break;
    case FrameType::BrowserCreated:
    case FrameType::BrowserDestroyed:
    case FrameType::ContextsReleased:
        in >> f.browser.browserId >> f.browser.popup;
        break;
    default:
        in.setStatus(QDataStream::ReadCorruptData);
    }
    // Leftover bytes count as damage too, as they mean that the two ends disagree about the
    // fields.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        m_damaged = true;
        return std::nullopt;
    }
    if (argumentsAt >= 0) {
        // Hands the buffer over and cuts away what lies before the arguments: consumed frames, the
        // length and the other fields. This has to wait until the stream is done, because it reads
        // from the same memory. No later frame is lost, as this one was the last in the buffer.
        f.call.args = std::move(m_buffer);
        m_buffer = QByteArray();
        m_offset = 0;
        f.call.args.remove(0, start + argumentsAt);
    }
    return f;
}

} // namespace tevcef::wire
