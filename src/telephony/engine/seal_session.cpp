/*
 * Seals and opens the datagrams of one session with ChaCha20-Poly1305 from libsodium. A 17-byte
 * clear header holds the kind, the session id and a per-stream sequence, and the ciphertext and
 * its 16-byte tag follow it. sealInPlace and openInPlace work inside the caller's buffer, and seal
 * and open wrap them with a copy into a vector. The mutex guards only the per-stream send counters
 * and replay windows, so encryption runs unlocked. Both ends rebuild the nonce and associated data
 * from the header, the stream and the sides, so nothing else travels to derive them.
 */
#include "seal_session.h"

#include "big_endian.h"

#include <sodium.h>

#include <cstring>

namespace {

constexpr std::size_t TagSize = crypto_aead_chacha20poly1305_ietf_ABYTES;

// The nonce is unique under a key: one key per direction, and the sender counts per stream.
std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonceOf(std::uint16_t stream,
                                                                              std::uint64_t sequence)
{
    // Twelve bytes: the stream big-endian in bytes 0 and 1, bytes 2 and 3 left zero, and the
    // sequence big-endian in bytes 4 to 11. Stream 5060 puts 0x13 0xC4 first.
    std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce{};
    nonce[0] = static_cast<std::uint8_t>(stream >> 8);
    nonce[1] = static_cast<std::uint8_t>(stream);
    PutBigEndian64(nonce.data() + 4, sequence);
    return nonce;
}

// What each datagram is bound to besides its header: the direction it travels and its stream.
std::array<std::uint8_t, SealSession::HeaderSize + 3> associatedData(const std::uint8_t *header, SealSide sender,
                                                                     std::uint16_t stream)
{
    // The sender's side goes in, so the receiver must rebuild it with otherSide of its own. A
    // datagram sealed by the client carries 'C' and opens on the server, which passes
    // otherSide(Server).
    std::array<std::uint8_t, SealSession::HeaderSize + 3> data{};
    std::memcpy(data.data(), header, SealSession::HeaderSize);
    data[SealSession::HeaderSize] = static_cast<std::uint8_t>(sender);
    data[SealSession::HeaderSize + 1] = static_cast<std::uint8_t>(stream >> 8);
    data[SealSession::HeaderSize + 2] = static_cast<std::uint8_t>(stream);
    return data;
}

SealSide otherSide(SealSide side)
{
    return side == SealSide::Client ? SealSide::Server : SealSide::Client;
}

} // namespace

SealSession::SealSession(Id id, SealSide side, const SealKey &sendKey, const SealKey &receiveKey)
    : m_id(id)
    , m_side(side)
    , m_sendKey(sendKey)
    , m_receiveKey(receiveKey)
{
}

// The key bytes are wiped here so they do not linger in freed memory.
SealSession::~SealSession()
{
    sodium_memzero(m_sendKey.data(), m_sendKey.size());
    sodium_memzero(m_receiveKey.data(), m_receiveKey.size());
}

std::size_t SealSession::overhead()
{
    // 17 header bytes plus the 16-byte tag make 33, the size of a sealed empty payload.
    return HeaderSize + TagSize;
}

std::optional<SealSession::Id> SealSession::idOf(const std::uint8_t *data, std::size_t size)
{
    // Requiring the full overhead here also guarantees that a later size - HeaderSize is at least
    // the tag size.
    if (size < overhead() || data[0] != static_cast<std::uint8_t>(SealedKind::Data))
        return std::nullopt;
    return ReadBigEndian64(data + 1);
}

std::size_t SealSession::sealInPlace(std::uint16_t stream, std::uint8_t *buffer, std::size_t size, std::size_t capacity)
{
    // The plain bytes need room to shift right by 17, with the 16-byte tag after them. For
    // example, 160 plain bytes need a capacity of 193.
    if (capacity < size + overhead())
        return 0;
    std::uint64_t sequence = 0;
    {
        std::lock_guard guard(m_lock);
        // Pre-incrementing a counter that starts at 0 makes the first sequence of each stream 1.
        // The lock keeps two threads from sending the same number under one nonce.
        sequence = ++m_sent[stream];
    }
    // Source and destination overlap, so memmove is required. The plain bytes then sit where the
    // ciphertext is written in place.
    std::memmove(buffer + HeaderSize, buffer, size);
    buffer[0] = static_cast<std::uint8_t>(SealedKind::Data);
    PutBigEndian64(buffer + 1, m_id);
    PutBigEndian64(buffer + 9, sequence);
    const auto nonce = nonceOf(stream, sequence);
    // Built only after the header is written, because it copies those 17 bytes.
    const auto extra = associatedData(buffer, m_side, stream);
    unsigned long long written = 0;
    crypto_aead_chacha20poly1305_ietf_encrypt(buffer + HeaderSize, &written, buffer + HeaderSize, size, extra.data(),
                                              extra.size(), nullptr, nonce.data(), m_sendKey.data());
    // written is size plus the tag, so the result equals size + overhead().
    return HeaderSize + static_cast<std::size_t>(written);
}

std::optional<std::size_t> SealSession::openInPlace(std::uint16_t stream, std::uint8_t *buffer, std::size_t size)
{
    // Rejects short datagrams, other kinds and other sessions in one step.
    if (idOf(buffer, size) != m_id)
        return std::nullopt;
    const std::uint64_t sequence = ReadBigEndian64(buffer + 9);
    {
        std::lock_guard guard(m_lock);
        // An early reject of known replays that avoids spending a decryption on them. The window
        // is only read here.
        if (!m_heard[stream].fresh(sequence))
            return std::nullopt;
    }
    const auto nonce = nonceOf(stream, sequence);
    const auto extra = associatedData(buffer, otherSide(m_side), stream);
    unsigned long long written = 0;
    // On a tag mismatch the call returns nonzero and the window is left as it was, so a datagram
    // that fails to authenticate never moves it.
    if (crypto_aead_chacha20poly1305_ietf_decrypt(buffer + HeaderSize, &written, nullptr, buffer + HeaderSize,
                                                  size - HeaderSize, extra.data(), extra.size(), nonce.data(),
                                                  m_receiveKey.data()) != 0)
        return std::nullopt;
    {
        // Checked again: another thread may have taken the same number meanwhile.
        std::lock_guard guard(m_lock);
        ReplayWindow &window = m_heard[stream];
        if (!window.fresh(sequence))
            return std::nullopt;
        window.mark(sequence);
    }
    // Shifts the plaintext back over the header so it starts at buffer[0].
    std::memmove(buffer, buffer + HeaderSize, static_cast<std::size_t>(written));
    return static_cast<std::size_t>(written);
}

std::vector<std::uint8_t> SealSession::seal(std::uint16_t stream, const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> out(size + overhead());
    // Skipped for an empty payload, where data need not point anywhere.
    if (size > 0)
        std::memcpy(out.data(), data, size);
    // The vector was sized to exactly size + overhead(), so sealInPlace does not return 0 here.
    out.resize(sealInPlace(stream, out.data(), size, out.size()));
    return out;
}

std::optional<std::vector<std::uint8_t>> SealSession::open(std::uint16_t stream, const std::uint8_t *data,
                                                           std::size_t size)
{
    // Works on a copy, so the caller's datagram is left untouched even when opening fails.
    std::vector<std::uint8_t> out(data, data + size);
    const auto plain = openInPlace(stream, out.data(), out.size());
    if (!plain)
        return std::nullopt;
    out.resize(*plain);
    return out;
}
