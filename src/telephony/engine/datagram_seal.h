#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Seals and opens the datagrams exchanged with the encryption server: XChaCha20-Poly1305 under a key derived
// from the provisioned encryption key and the handshake key. A sealed datagram is the 24-byte nonce followed
// by the ciphertext and its tag. Plain C++ so that the reference encryption server uses the same code.
class DatagramSeal {
public:
    DatagramSeal(std::string_view encryptionKey, std::string_view handshakeKey);

    std::vector<std::uint8_t> seal(const std::uint8_t *data, std::size_t size) const;
    // No value when the datagram was not sealed with the same keys or was changed on the way.
    std::optional<std::vector<std::uint8_t>> open(const std::uint8_t *data, std::size_t size) const;

    // The same in place, for the media path: the size plain bytes at the start of buffer become the sealed
    // datagram. Returns its size, or 0 when capacity cannot hold it.
    std::size_t sealInPlace(std::uint8_t *buffer, std::size_t size, std::size_t capacity) const;
    // Opens the sealed datagram at the start of buffer; the plain bytes then start there. Returns their
    // count, or no value as open() does.
    std::optional<std::size_t> openInPlace(std::uint8_t *buffer, std::size_t size) const;

    // Datagrams shorter than this cannot be sealed ones.
    static std::size_t overhead();

private:
    std::array<std::uint8_t, 32> m_key{};
};
