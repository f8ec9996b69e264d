#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// MD5 (RFC 1321). Plain C++ so that the local provider checks digests with the same code as the client.
namespace md5 {

using Digest = std::array<std::uint8_t, 16>;

enum class FinalBlock {
    Rfc1321,
    // The variant some older clients compute: when the message is at least 64 bytes long and its last block
    // holds 56 or more bytes, the bit count is written over positions 56 to 63 of that block (no 0x80 byte,
    // no further block).
    Legacy,
};

Digest digest(std::string_view message, FinalBlock finalBlock = FinalBlock::Rfc1321);
// 32 lower-case hexadecimal digits.
std::string hex(std::string_view message, FinalBlock finalBlock = FinalBlock::Rfc1321);

} // namespace md5
