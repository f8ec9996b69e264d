/*
 * Wraps libsodium's XChaCha20-Poly1305 authenticated encryption with one 32-byte key derived in
 * the constructor. seal and open work on copies, while sealInPlace and openInPlace shift bytes
 * within the caller's buffer. Every sealed datagram is a fresh random nonce, then ciphertext and
 * tag, with no associated data.
 */
#include "datagram_seal.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

DatagramSeal::DatagramSeal(std::string_view encryptionKey, std::string_view handshakeKey)
{
    // sodium_init returns 1 when already started, which passes, so any number of seals may be
    // built in one process.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    // BLAKE2b keyed with the handshake key over the provisioned key; short handshake keys are padded by
    // hashing them first, so any length works.
    std::array<std::uint8_t, crypto_generichash_KEYBYTES> macKey{};
    crypto_generichash(macKey.data(), macKey.size(), reinterpret_cast<const unsigned char *>(handshakeKey.data()),
                       handshakeKey.size(), nullptr, 0);
    // The final key depends on both keys, so the two ends open each other's datagrams only when
    // both keys match.
    crypto_generichash(m_key.data(), m_key.size(), reinterpret_cast<const unsigned char *>(encryptionKey.data()),
                       encryptionKey.size(), macKey.data(), macKey.size());
}

std::size_t DatagramSeal::overhead()
{
    // 24 nonce bytes plus a 16-byte tag: 40 bytes.
    return crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
}

std::vector<std::uint8_t> DatagramSeal::seal(const std::uint8_t *data, std::size_t size) const
{
    std::vector<std::uint8_t> out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + size +
                                  crypto_aead_xchacha20poly1305_ietf_ABYTES);
    // Each datagram draws its own random nonce; XChaCha's 24-byte nonce is long enough to be drawn
    // at random rather than counted.
    randombytes_buf(out.data(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
                                               data, size, nullptr, 0, nullptr, out.data(), m_key.data());
    // written is size plus the 16-byte tag, so 100 plain bytes give a 140-byte datagram.
    out.resize(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + written);
    return out;
}

std::optional<std::vector<std::uint8_t>> DatagramSeal::open(const std::uint8_t *data, std::size_t size) const
{
    // Besides refusing datagrams too short to be sealed ones, this keeps size - overhead() from
    // wrapping around.
    if (size < overhead())
        return std::nullopt;
    std::vector<std::uint8_t> out(size - overhead());
    unsigned long long written = 0;
    // The nonce is read from the first 24 bytes; a failed tag check yields no value and the partly
    // filled out is dropped.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            out.data(), &written, nullptr, data + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
            size - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, nullptr, 0, data, m_key.data()) != 0)
        return std::nullopt;
    out.resize(written);
    return out;
}

std::size_t DatagramSeal::sealInPlace(std::uint8_t *buffer, std::size_t size, std::size_t capacity) const
{
    constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    // Checked before anything moves, so a too-small buffer is left untouched: 100 plain bytes need
    // a capacity of at least 140.
    if (capacity < size + overhead())
        return 0;
    // The regions overlap, hence memmove: the plain bytes shift right by the nonce's 24 bytes and
    // are then encrypted where they lie.
    std::memmove(buffer + nonceSize, buffer, size);
    randombytes_buf(buffer, nonceSize);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(buffer + nonceSize, &written, buffer + nonceSize, size, nullptr, 0,
                                               nullptr, buffer, m_key.data());
    return nonceSize + static_cast<std::size_t>(written);
}

std::optional<std::size_t> DatagramSeal::openInPlace(std::uint8_t *buffer, std::size_t size) const
{
    constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    if (size < overhead())
        return std::nullopt;
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(buffer + nonceSize, &written, nullptr, buffer + nonceSize,
                                                   size - nonceSize, nullptr, 0, buffer, m_key.data()) != 0)
        return std::nullopt;
    // Moves the plain bytes over the nonce so they start at buffer[0]: a 140-byte datagram leaves
    // 100 bytes there.
    std::memmove(buffer, buffer + nonceSize, static_cast<std::size_t>(written));
    return static_cast<std::size_t>(written);
}
