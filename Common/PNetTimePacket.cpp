/*
 * Builds the request of an SNTP exchange and reads the answer, converting between Unix seconds and
 * the 1900-based seconds on the wire. Both directions use the time stamp at offset 40 and go
 * through a pair of big-endian helpers, so the host's byte order does not matter. Nothing is kept
 * between calls.
 */
#include "PNetTimePacket.h"

#include <cstring>

namespace PNetTimePacket {

namespace {

std::uint32_t readBigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
        | std::uint32_t(p[3]);
}

void writeBigEndian32(unsigned char *p, std::uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

} // namespace

void buildRequest(std::int64_t secondsSinceEpoch, unsigned char (&packet)[kPacketSize])
{
    std::memset(packet, 0, sizeof packet);
    packet[0] = 0x1B; // leap indicator 0, version 3, mode 3 (client)
    packet[2] = 4; // poll interval 2^4 s
    packet[3] = 0xFA; // precision -6
    packet[5] = 1; // root delay 1.0 s
    packet[9] = 1; // root dispersion 1.0 s
    const std::uint64_t ntpSeconds
        = static_cast<std::uint64_t>(secondsSinceEpoch) + kSecondsFrom1900To1970;
    // The cast keeps the low 32 bits. Unix second 0 becomes 2208988800, written as 83 AA 7E 80.
    writeBigEndian32(packet + 40, static_cast<std::uint32_t>(ntpSeconds));
}

bool decodeReply(const unsigned char *data, std::size_t size, ServerTime &time)
{
    if (!data || size < kPacketSize)
        return false;
    const unsigned char *stamp = data + 40;
    time.seconds = readBigEndian32(stamp);
    time.fraction = readBigEndian32(stamp + 4);
    // Half a second is 0x80000000: times 1000, shifted right by 32, it gives 500. The product
    // needs 64 bits.
    time.milliseconds = static_cast<std::uint32_t>((std::uint64_t(time.fraction) * 1000u) >> 32);
    // Unsigned 32-bit arithmetic keeps the result right across the 2036 era change.
    time.secondsSince1970 = time.seconds - kSecondsFrom1900To1970;
    time.msecsSinceEpoch = std::int64_t(time.secondsSince1970) * 1000 + time.milliseconds;
    return true;
}

} // namespace PNetTimePacket
