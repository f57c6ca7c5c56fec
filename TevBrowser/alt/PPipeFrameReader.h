#pragma once

#include <QByteArray>
#include <QList>

// Cuts the companion channel's byte stream into frames: 0x02, the message's UTF-8 bytes, 0x03.
// Works on bytes, so a character split between two reads arrives whole in its frame.
//
// Per read: the bytes after its first NUL are dropped. Text in front of a 0x02 is dropped; a read
// that leaves no 0x02 in the buffer clears it; an unfinished frame is kept from its 0x02. A frame
// longer than the limit (counting its 0x02) is dropped, also while it is still arriving: the
// reader then skips everything up to that frame's 0x03 and goes on after it, so the buffer never
// holds more than the limit between reads.
class PPipeFrameReader
{
public:
    static constexpr int DefaultLimit = 16 * 1024 * 1024;

    enum class Outcome {
        Empty, // every byte was used up
        Cleared, // the buffer held no 0x02 and was cleared
        Buffered, // an unfinished frame is kept
        Skipping, // the rest of an over-long frame is being skipped
    };

    struct Result
    {
        QList<QByteArray> frames; // payloads of the complete frames, in order
        Outcome outcome = Outcome::Empty;
        int dropped = 0; // over-long frames dropped during this read
    };

    explicit PPipeFrameReader(int limit = DefaultLimit) : m_limit(limit) { }

    Result feed(QByteArray read);

    int limit() const { return m_limit; }
    void setLimit(int limit) { m_limit = limit; }
    int bufferedBytes() const { return m_buffer.size(); }
    bool isSkipping() const { return m_skipping; }
    void clear();

private:
    QByteArray m_buffer; // empty, or an unfinished frame from its 0x02 between reads
    int m_scanned = 0; // bytes of m_buffer already known to hold no 0x03
    bool m_skipping = false;
    int m_limit;
};
