#pragma once

#include "replay_window.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using SealKey = std::array<std::uint8_t, 32>;

// The kinds of datagram on the sealed path, named by their first byte.
enum class SealedKind : std::uint8_t { Hello = 1, HelloAnswer = 2, Data = 3, CookieReply = 4 };

// Which end of the sealed path a session belongs to. Each direction has a key of its own, so a datagram
// reflected back to its sender never opens there.
enum class SealSide : std::uint8_t { Client = 'C', Server = 'S' };

// The keys of one registration's path, agreed in the handshake. A sealed datagram is its kind, the session id
// and the sender's sequence number for the stream (17 bytes in clear, all authenticated), then the ciphertext
// and its tag (ChaCha20-Poly1305). A stream is the encryption server's port the datagram goes to or comes from
// (its SIP port, or one media port for RTP and the next for RTCP); it and the direction are bound into each
// datagram, so that nothing opens on another stream or the other way. Each stream has a replay window per
// direction. Safe to use from several threads.
class SealSession {
public:
    using Id = std::uint64_t;
    static constexpr std::size_t HeaderSize = 1 + 8 + 8;

    SealSession(Id id, SealSide side, const SealKey &sendKey, const SealKey &receiveKey);
    ~SealSession();
    SealSession(const SealSession &) = delete;
    SealSession &operator=(const SealSession &) = delete;

    Id id() const { return m_id; }
    // The session a datagram names, when it is a sealed one at all.
    static std::optional<Id> idOf(const std::uint8_t *data, std::size_t size);
    // Datagrams shorter than this cannot be sealed ones.
    static std::size_t overhead();

    std::vector<std::uint8_t> seal(std::uint16_t stream, const std::uint8_t *data, std::size_t size);
    // No value when the datagram was not sealed by the other end of this session for this stream, was
    // changed on the way, or was seen before.
    std::optional<std::vector<std::uint8_t>> open(std::uint16_t stream, const std::uint8_t *data, std::size_t size);

    // The same in place, for the media path: the size plain bytes at the start of buffer become the sealed
    // datagram. Returns its size, or 0 when capacity cannot hold it.
    std::size_t sealInPlace(std::uint16_t stream, std::uint8_t *buffer, std::size_t size, std::size_t capacity);
    // Opens the sealed datagram at the start of buffer; the plain bytes then start there. Returns their
    // count, or no value as open() does.
    std::optional<std::size_t> openInPlace(std::uint16_t stream, std::uint8_t *buffer, std::size_t size);

private:
    const Id m_id;
    const SealSide m_side;
    SealKey m_sendKey{};
    SealKey m_receiveKey{};
    std::mutex m_lock;
    std::map<std::uint16_t, std::uint64_t> m_sent;
    std::map<std::uint16_t, ReplayWindow> m_heard;
};
