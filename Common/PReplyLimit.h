#pragma once

#include <QtGlobal>

#include <atomic>

// The most bytes of one reply body that a transfer keeps in memory: PCurl::post and get,
// PHttpUtil::post and get. A reply that grows past it is aborted there and then and reported
// through the call's failure result, with one Error line naming the bound; nothing of it is
// decoded. Transfers into a file (PCurl::ftpDownload, PCurl::httpDownload) have no such bound.
struct PReplyLimit
{
    static constexpr qint64 DefaultBytes = 16 * 1024 * 1024;
    // Read at the start of every transfer; tests may lower it.
    static inline std::atomic<qint64> Bytes{ DefaultBytes };
};
