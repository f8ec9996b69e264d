#pragma once

#include "seal_session.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The root of trust of the sealed path: a key derived from the provisioned encryption key and the deployment's
// handshake key. It seals nothing but the handshake, which agrees a session's own keys (X25519), so that a
// capture cannot be opened later with the root key alone.
class RootKey {
public:
    // No key when either part is empty.
    static std::optional<RootKey> derive(std::string_view encryptionKey, std::string_view handshakeKey);
    RootKey(const RootKey &other) = default;
    RootKey &operator=(const RootKey &other) = default;
    ~RootKey();

    const SealKey &bytes() const { return m_key; }

private:
    RootKey() = default;
    SealKey m_key{};
};

// A handshake datagram is its kind, a random nonce and, sealed under the root key, a public key (and for the
// answer the session id and the encryption server's run). The answer is exactly as long as the hello, so the
// server never sends more than it was sent.
constexpr std::size_t HandshakeDatagramSize = 1 + 24 + 56 + 16;
// The encryption server's run: a new one after a restart, when every session is gone.
using ServerRun = std::array<std::uint8_t, 16>;

// The client's side: one hello, sent again as it is until its answer comes.
class ClientHello {
public:
    explicit ClientHello(const RootKey &root);
    ~ClientHello();
    ClientHello(const ClientHello &) = delete;
    ClientHello &operator=(const ClientHello &) = delete;

    const std::vector<std::uint8_t> &datagram() const { return m_datagram; }

    struct Agreed {
        std::shared_ptr<SealSession> session;
        ServerRun run{};
    };
    // The session, when the datagram is the answer to this hello under the same root key.
    std::optional<Agreed> accept(const std::uint8_t *data, std::size_t size) const;

private:
    SealKey m_root{};
    std::array<std::uint8_t, 32> m_publicKey{};
    std::array<std::uint8_t, 32> m_secretKey{};
    std::vector<std::uint8_t> m_datagram;
};

// The encryption server's side: answers a hello sealed under the root key with a new session.
class HelloAnswerer {
public:
    explicit HelloAnswerer(const RootKey &root);
    ~HelloAnswerer();
    HelloAnswerer(const HelloAnswerer &) = delete;
    HelloAnswerer &operator=(const HelloAnswerer &) = delete;

    const ServerRun &run() const { return m_run; }

    struct Answered {
        std::shared_ptr<SealSession> session;
        std::vector<std::uint8_t> answer;
    };
    // Nothing for a datagram that is not a hello under the root key.
    std::optional<Answered> answer(const std::uint8_t *data, std::size_t size) const;

private:
    SealKey m_root{};
    ServerRun m_run{};
};
