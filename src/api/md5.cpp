/*
 * Computes MD5 digests in plain C++. digest feeds every whole 64-byte block of the message to
 * State::compress, which folds it into four running 32-bit words. It then copies the leftover
 * bytes into a zeroed buffer, pads them and adds the bit count, and compresses those final blocks
 * too. Each call builds a fresh State, so calls share no data. hex only formats the sixteen bytes
 * that digest returns.
 */
#include "md5.h"

#include <cstring>
#include <string>

namespace md5 {
namespace {

// The standard's 64 per-step additive constants, indexed by the step number in compress.
constexpr std::uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Left-rotation amount for each step: within each round of sixteen steps, four amounts repeat four
// times.
constexpr int shifts[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

std::uint32_t rotateLeft(std::uint32_t x, int n)
{
    // Every n comes from shifts and lies between 4 and 23, so neither shift reaches 32 bits.
    return (x << n) | (x >> (32 - n));
}

struct State {
    std::uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;

    void compress(const std::uint8_t *block)
    {
        std::uint32_t m[16];
        // Reads the block as sixteen little-endian words: the bytes 01 02 03 04 give 0x04030201.
        for (int i = 0; i < 16; ++i)
            m[i] = static_cast<std::uint32_t>(block[i * 4]) | static_cast<std::uint32_t>(block[i * 4 + 1]) << 8 |
                   static_cast<std::uint32_t>(block[i * 4 + 2]) << 16 |
                   static_cast<std::uint32_t>(block[i * 4 + 3]) << 24;
        std::uint32_t aa = a, bb = b, cc = c, dd = d;
        // Four rounds of sixteen steps, each with its own mixing function f and its own order g of
        // message words; for example step 17 reads word (5*17+1)%16 = 6.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) {
                f = (bb & cc) | (~bb & dd);
                g = i;
            } else if (i < 32) {
                f = (dd & bb) | (~dd & cc);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = bb ^ cc ^ dd;
                g = (3 * i + 5) % 16;
            } else {
                f = cc ^ (bb | ~dd);
                g = (7 * i) % 16;
            }
            // Rotates the working words so that only bb gets a new value per step; after 64 steps
            // each word has been replaced sixteen times.
            const std::uint32_t next = dd;
            dd = cc;
            cc = bb;
            bb = bb + rotateLeft(aa + f + sines[i] + m[g], shifts[i]);
            aa = next;
        }
        // Adding modulo 2^32 chains this block's result into every later block.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
};

void putLength(std::uint8_t *at, std::uint64_t bits)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

} // namespace

Digest digest(std::string_view message, FinalBlock finalBlock)
{
    State state;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(message.data());
    const std::size_t length = message.size();
    const std::size_t fullBlocks = length / 64;
    for (std::size_t i = 0; i < fullBlocks; ++i)
        state.compress(bytes + i * 64);
    const std::size_t rest = length % 64;
    // Zeroed room for one or two final blocks; the padding zeros come from this initialisation.
    std::uint8_t tail[128] = {};
    std::memcpy(tail, bytes + fullBlocks * 64, rest);
    const std::uint64_t bits = static_cast<std::uint64_t>(length) * 8;
    // Legacy case, e.g. length 120: rest is 56, the count fills bytes 56 to 63 of the one final
    // block, and a single compression follows.
    if (finalBlock == FinalBlock::Legacy && length >= 64 && rest >= 56) {
        putLength(tail + 56, bits);
        state.compress(tail);
    } else {
        // Standard padding. Length 100 gives rest 36, so one 64-byte tail holds the count at 56 to
        // 63. Length 60 gives rest 60, so the count lands at 120 to 127 and two blocks are
        // compressed.
        tail[rest] = 0x80;
        const std::size_t tailLength = rest < 56 ? 64 : 128;
        putLength(tail + tailLength - 8, bits);
        state.compress(tail);
        if (tailLength == 128)
            state.compress(tail + 64);
    }
    Digest out;
    // Output order is a, b, c, d, each with its least significant byte first.
    const std::uint32_t words[4] = {state.a, state.b, state.c, state.d};
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(w * 4 + i)] = static_cast<std::uint8_t>(words[w] >> (8 * i));
    return out;
}

std::string hex(std::string_view message, FinalBlock finalBlock)
{
    // Two digits per byte, high half first, so 32 characters come out.
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : digest(message, finalBlock)) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

} // namespace md5
