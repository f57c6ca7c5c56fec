// libFuzzer target: the network clock's reply decoder on arbitrary datagrams.
#include "PNetTimePacket.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    PNetTimePacket::ServerTime time;
    const bool decoded = PNetTimePacket::decodeReply(data, size, time);
    if (decoded != (size >= PNetTimePacket::kPacketSize))
        std::abort();
    if (!decoded)
        return 0;
    if (time.milliseconds > 999)
        std::abort();
    if (time.msecsSinceEpoch < 0 || time.msecsSinceEpoch >= (std::int64_t(1) << 32) * 1000)
        std::abort();
    if (time.msecsSinceEpoch % 1000 != time.milliseconds)
        std::abort();
    // The stamp read back gives the same time.
    unsigned char request[PNetTimePacket::kPacketSize];
    PNetTimePacket::buildRequest(time.secondsSince1970, request);
    if (std::memcmp(request + 40, data + 40, 4) != 0)
        std::abort();
    return 0;
}
