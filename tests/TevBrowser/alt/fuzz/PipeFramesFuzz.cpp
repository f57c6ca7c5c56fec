// Fuzzes the companion channel's frame reader: the stream, cut into reads where the input says,
// must give the same frames as the whole stream in one read, and the buffer stays in its limit.
#include "PPipeFrameReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int limit = 1 + data[0] % 64;
    const uint8_t cutSeed = data[1];
    QByteArray stream(reinterpret_cast<const char *>(data + 2), static_cast<int>(size - 2));
    // A NUL ends its read, so it would make the result depend on the cuts.
    stream.replace('\0', 'n');

    PPipeFrameReader whole(limit);
    const PPipeFrameReader::Result once = whole.feed(stream);

    PPipeFrameReader pieces(limit);
    QList<QByteArray> frames;
    int dropped = 0;
    uint32_t state = cutSeed * 2654435761u + 1;
    for (int at = 0; at < stream.size();) {
        state = state * 1103515245u + 12345u;
        const int length = 1 + static_cast<int>((state >> 16) % 17);
        const PPipeFrameReader::Result result = pieces.feed(stream.mid(at, length));
        frames += result.frames;
        dropped += result.dropped;
        if (pieces.bufferedBytes() > limit)
            std::abort();
        at += length;
    }
    for (const QByteArray &f : frames) {
        if (f.contains('\x03') || f.size() + 1 > limit)
            std::abort();
    }
    if (frames != once.frames || dropped != once.dropped)
        std::abort();
    return 0;
}
