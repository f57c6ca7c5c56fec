#pragma once

// SNTP datagrams of the network clock, without Qt, so the decoder can be fuzzed on its own.

#include <cstddef>
#include <cstdint>

namespace PNetTimePacket {

constexpr std::size_t kPacketSize = 48;
// Seconds from 1900-01-01 00:00 UTC to 1970-01-01 00:00 UTC.
constexpr std::uint32_t kSecondsFrom1900To1970 = 2208988800u;

struct ServerTime
{
    std::uint32_t seconds = 0; // transmit time stamp: seconds since 1900 (era-relative)
    std::uint32_t fraction = 0; // transmit time stamp: fraction of a second, 2^-32 s
    std::uint32_t milliseconds = 0; // fraction in whole milliseconds, 0..999
    std::uint32_t secondsSince1970 = 0;
    std::int64_t msecsSinceEpoch = 0;
};

// The 48-byte client request (version 3, mode 3) whose transmit time stamp holds
// `secondsSinceEpoch` (low 32 bits of the NTP seconds; the fraction stays 0).
void buildRequest(std::int64_t secondsSinceEpoch, unsigned char (&packet)[kPacketSize]);

// The server's transmit time stamp (bytes 40-47) of a reply. False, and `time` untouched, for a
// datagram shorter than 48 bytes.
bool decodeReply(const unsigned char *data, std::size_t size, ServerTime &time);

} // namespace PNetTimePacket
