/*
 * Collects bytes across reads and cuts complete frames out of them. feed() first finishes skipping
 * an over-long frame, then loops over the buffer until no complete frame is left; m_buffer,
 * m_scanned and m_skipping carry the state to the next read.
 */
#include "PPipeFrameReader.h"

namespace {
constexpr char kStart = '\x02';
constexpr char kEnd = '\x03';
} // namespace

void PPipeFrameReader::clear()
{
    m_buffer.clear();
    m_scanned = 0;
    m_skipping = false;
}

PPipeFrameReader::Result PPipeFrameReader::feed(QByteArray read)
{
    Result result;
    const int nul = read.indexOf('\0');
    if (nul >= 0)
        read.truncate(nul);

    if (m_skipping) {
        const int end = read.indexOf(kEnd);
        if (end < 0) {
            result.outcome = Outcome::Skipping;
            return result;
        }
        m_skipping = false;
        read.remove(0, end + 1);
        if (read.isEmpty())
            return result;
    }

    m_buffer.append(read);
    int start = 0;
    for (;;) {
        const int stx = m_buffer.indexOf(kStart, start);
        if (stx < 0) {
            // Frames already cut from this read stay in the result, so Cleared can come together
            // with frames.
            clear();
            result.outcome = Outcome::Cleared;
            return result;
        }
        // A frame kept from an earlier read was searched already up to m_scanned.
        const int from = (start == 0 && stx == 0) ? qMax(1, m_scanned) : stx + 1;
        const int etx = m_buffer.indexOf(kEnd, from);
        if (etx < 0) {
            m_buffer.remove(0, stx);
            if (m_buffer.size() > m_limit) {
                clear();
                // Must follow clear(), which resets the flag.
                m_skipping = true;
                ++result.dropped;
                result.outcome = Outcome::Skipping;
            } else {
                // With 0x02 "ab" kept, m_scanned is 3. If "c" 0x03 follows, the search starts at
                // 3, finds the end at 4 and yields "abc".
                m_scanned = m_buffer.size();
                result.outcome = Outcome::Buffered;
            }
            return result;
        }
        m_scanned = 0;
        // The distance counts the 0x02 but not the 0x03: with a limit of 4, "abc" passes and
        // "abcd" is dropped.
        if (etx - stx > m_limit)
            ++result.dropped;
        else
            result.frames.append(m_buffer.mid(stx + 1, etx - stx - 1));
        start = etx + 1;
        if (start == m_buffer.size()) {
            clear();
            return result;
        }
    }
}
