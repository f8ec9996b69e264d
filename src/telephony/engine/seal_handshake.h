#pragma once

#include "seal_session.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using PublicKey = std::array<std::uint8_t, 32>;

// The encryption server's own key pair (X25519). Its public half is deployed with the program, which talks to
// no server that cannot prove it holds the secret half.
class ServerKeyPair {
public:
    static ServerKeyPair generate();
    // From the secret half as 64 hexadecimal digits; nothing for any other text.
    static std::optional<ServerKeyPair> fromSecretText(std::string_view text);
    ServerKeyPair(const ServerKeyPair &other) = default;
    ServerKeyPair &operator=(const ServerKeyPair &other) = default;
    ~ServerKeyPair();

    const PublicKey &publicKey() const { return m_public; }
    const SealKey &secretKey() const { return m_secret; }
    std::string publicText() const;
    std::string secretText() const;

private:
    ServerKeyPair() = default;
    PublicKey m_public{};
    SealKey m_secret{};
};

// The root of trust of the sealed path: the encryption server's public key, and a pre-shared key derived from
// the provisioned encryption key and the deployment's handshake key. The handshake (Noise NKpsk0 over X25519,
// ChaCha20-Poly1305 and SHA-256) proves the server holds its secret key and both ends hold the pre-shared one,
// and agrees a session's own keys, so that a capture cannot be opened later with any long-term key.
class RootKey {
public:
    // No key when a part is empty or the server key is not 64 hexadecimal digits of a usable key.
    static std::optional<RootKey> derive(std::string_view encryptionKey, std::string_view handshakeKey,
                                         std::string_view serverPublicKey);
    RootKey(const RootKey &other) = default;
    RootKey &operator=(const RootKey &other) = default;
    ~RootKey();

    const SealKey &bytes() const { return m_key; }
    const PublicKey &serverKey() const { return m_serverKey; }

private:
    RootKey() = default;
    SealKey m_key{};
    PublicKey m_serverKey{};
};

// A hello is its kind, the client's ephemeral key, its sealed (padding) payload and two MACs: the first under a
// key only holders of the root of trust know, so that the server spends no key exchange on anything else; the
// second under a cookie the server handed this address, which a server under load asks for before it answers.
// The answer is the kind, the server's ephemeral key and its sealed payload (session id and server run); a
// cookie reply carries the cookie sealed for the hello's sender. Neither is longer than the hello.
constexpr std::size_t HelloSize = 1 + 32 + 24 + 16 + 16 + 16;
constexpr std::size_t HelloAnswerSize = 1 + 32 + 24 + 16;
constexpr std::size_t CookieReplySize = 1 + 24 + 16 + 16;
// The encryption server's run: a new one after a restart, when every session is gone.
using ServerRun = std::array<std::uint8_t, 16>;
using Cookie = std::array<std::uint8_t, 16>;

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
    // The session, when the datagram is the answer to this hello from the server the root of trust names.
    std::optional<Agreed> accept(const std::uint8_t *data, std::size_t size) const;
    // True when the datagram is a cookie reply to this hello: the hello then carries the cookie, to be sent
    // again.
    bool takeCookie(const std::uint8_t *data, std::size_t size);

private:
    struct Transcript {
        SealKey chainingKey{};
        SealKey hash{};
    };
    SealKey m_root{};
    PublicKey m_serverKey{};
    PublicKey m_publicKey{};
    SealKey m_secretKey{};
    Transcript m_transcript;
    std::vector<std::uint8_t> m_datagram;
};

// A source address and port as the cookie binds them.
using HelloSource = std::array<std::uint8_t, 6>;

// The encryption server's side: answers a hello for its own key pair and the root of trust with a new
// session.
class HelloAnswerer {
public:
    HelloAnswerer(const RootKey &root, const ServerKeyPair &keys);
    ~HelloAnswerer();
    HelloAnswerer(const HelloAnswerer &) = delete;
    HelloAnswerer &operator=(const HelloAnswerer &) = delete;

    const ServerRun &run() const { return m_run; }

    // A cheap first look: a hello whose first MAC holds. Costs no key exchange.
    bool looksGenuine(const std::uint8_t *data, std::size_t size) const;
    // True when the hello carries the cookie this server hands the source now (or handed it before the last
    // change of secret).
    bool carriesCookie(const std::uint8_t *data, std::size_t size, const HelloSource &source) const;
    // The cookie reply for a genuine-looking hello from the source.
    std::vector<std::uint8_t> cookieReply(const std::uint8_t *data, std::size_t size, const HelloSource &source) const;
    // A new cookie secret; cookies made under the one before still count until the next change.
    void changeCookieSecret();

    struct Answered {
        std::shared_ptr<SealSession> session;
        std::vector<std::uint8_t> answer;
    };
    // Nothing for a datagram that is not a hello under the root of trust for this server's key.
    std::optional<Answered> answer(const std::uint8_t *data, std::size_t size) const;

private:
    Cookie cookieFor(const SealKey &secret, const HelloSource &source) const;

    SealKey m_root{};
    ServerKeyPair m_keys;
    ServerRun m_run{};
    SealKey m_cookieSecret{};
    SealKey m_previousCookieSecret{};
};
