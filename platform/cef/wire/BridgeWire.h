#pragma once

// The channel between the browser process and a renderer process: length-prefixed frames, each
// one record of the kinds below, and the binary form of engine value lists.

#include "common/CefValuesImpl.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

class QDataStream;
class QIODevice;

namespace tevcef::wire {

// The result of a call that gives undefined (see renderer/BridgeCodec.h).
inline const char UndefinedResult[] = "{}";

// Bounds of the channel. A frame's payload holds at most frameLimit bytes, a call's encoded
// arguments at most argumentLimit: the difference leaves room for the call's other fields (a
// frame address of the engine's longest, 2 Mi characters, among them). The browser process
// refuses longer arguments before it forwards anything; the encoders below refuse a frame over
// the limit, and a reader takes one for damage. A renderer follows the frame limit of the
// browser process that started it (its command line). Tests lower both.
struct Limits
{
    static constexpr quint32 DefaultFrame = 256u * 1024u * 1024u;
    static constexpr quint32 HeaderRoom = 8u * 1024u * 1024u;
    static quint32 frameLimit;
    static quint32 argumentLimit;
};

// What a page gets for a call over the bounds instead of a result: the bridge script names the
// limit on the page's console, and the call gives undefined. what: "arguments", "call" (the
// whole call frame) or "result".
QByteArray overLimitResult(const char *what, quint32 limit);


enum class FrameType : quint8 {
    // browser to renderer
    Call = 1,
    MessageToRenderer = 2,
    BrowserCreated = 3,
    BrowserDestroyed = 4,
    ContextsReleased = 5,
    StartInfo = 6, // the renderer's start information, in the message's arguments
    // renderer to browser
    Hello = 10,
    CallResult = 11,
    MessageToBrowser = 12,
};

// A declaration of a native function in extension code ("native function N();"); group 1 is N.
const QRegularExpression &nativeDeclaration();
// The names of the native functions that extension code declares, in order of appearance.
QStringList declaredNativeFunctions(const QString &code);

struct Extension
{
    QString name;
    QString code;
    bool operator==(const Extension &o) const { return name == o.name && code == o.code; }
    bool operator!=(const Extension &o) const { return !(*this == o); }
};

// A native function call from a page. args holds the page's encoded argument array
// (see BridgeCodec.h); the renderer answers with the encoded result.
struct Call
{
    quint64 id = 0;
    qint32 browserId = 0;
    qint32 extension = 0; // index of the declaring extension, in registration order
    QString contextId; // one per document
    bool mainFrame = true;
    QString frameUrl;
    QString name;
    QByteArray args;
};

// The encoded argument array of a call with one string argument, as the bridge script's
// JSON.stringify gives it: ["text"] in UTF-8, with '"', '\\', control characters and unpaired
// surrogates escaped.
QByteArray encodeStringArgument(const QString &text);

struct CallResult
{
    quint64 id = 0;
    QByteArray result;
};

struct Message
{
    qint32 browserId = 0;
    QString name;
    CefRefPtr<ListValueImpl> arguments;
};

struct BrowserEvent
{
    qint32 browserId = 0;
    bool popup = false;
};

// One decoded frame; only the members of its type are filled.
struct Frame
{
    FrameType type = FrameType::Hello;
    QVector<Extension> extensions;
    Call call;
    CallResult result;
    Message message;
    BrowserEvent browser;
};

// Each encoder gives an empty array when the frame would be over Limits::frameLimit.
QByteArray encodeHello(const QVector<Extension> &extensions);
QByteArray encodeCall(const Call &call);
QByteArray encodeCallResult(const CallResult &result);
QByteArray encodeMessage(FrameType type, qint32 browserId, const QString &name,
                         const ListValueImpl *arguments);
QByteArray encodeBrowserEvent(FrameType type, const BrowserEvent &event);

// Collects bytes from the channel and hands out complete frames.
class FrameReader
{
public:
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // Appends what the device has to give, read straight into the buffer.
    void readFrom(QIODevice *device);
    // The next complete frame, or nothing when more bytes are needed. Sets damaged() and returns
    // nothing when the stream cannot be read or a frame is over Limits::frameLimit.
    std::optional<Frame> next();
    bool damaged() const { return m_damaged; }
    // Bytes taken in and not handed out yet (part of a frame or whole frames).
    bool holdsBytes() const { return m_buffer.size() > m_offset; }

private:
    QByteArray m_buffer;
    int m_offset = 0;
    bool m_damaged = false;
};

// Binary form of a value list (used inside frames; exposed for tests).
void writeList(QDataStream &out, const ListValueImpl &list);
CefRefPtr<ListValueImpl> readList(QDataStream &in, int depth = 0);

} // namespace tevcef::wire
