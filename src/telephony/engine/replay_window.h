#pragma once

#include <bitset>
#include <cstdint>

// Which sequence numbers of one stream have been seen: the highest so far and the Size before it. A number
// seen before, or older than the window, is a replay (or too late to matter). Numbers start at 1.
class ReplayWindow {
public:
    static constexpr std::uint64_t Size = 256;

    // Whether the number would be taken; nothing changes. Ask before the datagram is authenticated, and
    // mark() only after, so that a forged number cannot move the window.
    bool fresh(std::uint64_t sequence) const
    {
        if (sequence == 0)
            return false;
        if (sequence > m_highest)
            return true;
        const std::uint64_t age = m_highest - sequence;
        return age < Size && !m_seen[static_cast<std::size_t>(age)];
    }

    void mark(std::uint64_t sequence)
    {
        if (sequence > m_highest) {
            const std::uint64_t advance = sequence - m_highest;
            if (advance >= Size)
                m_seen.reset();
            else
                m_seen <<= static_cast<std::size_t>(advance);
            m_highest = sequence;
            m_seen.set(0);
            return;
        }
        m_seen.set(static_cast<std::size_t>(m_highest - sequence));
    }

private:
    std::uint64_t m_highest = 0;
    std::bitset<Size> m_seen; // bit n: m_highest - n was seen
};
