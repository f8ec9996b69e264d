#pragma once

#include <cstdint>

// Numbers on the sealed path travel most significant byte first, whatever the machines at either end.
inline void PutBigEndian64(std::uint8_t *at, std::uint64_t value)
{
    for (int i = 7; i >= 0; --i) {
        at[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

inline std::uint64_t ReadBigEndian64(const std::uint8_t *at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | at[i];
    return value;
}
