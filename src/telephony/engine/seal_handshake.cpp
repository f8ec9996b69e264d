#include "seal_handshake.h"

#include "big_endian.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t PlainSize = 56;
static_assert(HandshakeDatagramSize == 1 + NonceSize + PlainSize + crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(crypto_kx_PUBLICKEYBYTES == 32 && crypto_kx_SECRETKEYBYTES == 32 && crypto_kx_SESSIONKEYBYTES == 32);

void startSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// The kind, a fresh nonce and the plain bytes sealed under the root key, bound to the associated data.
std::vector<std::uint8_t> sealHandshake(SealedKind kind, const std::uint8_t (&plain)[PlainSize],
                                        const std::vector<std::uint8_t> &extra, const SealKey &root)
{
    std::vector<std::uint8_t> datagram(HandshakeDatagramSize);
    datagram[0] = static_cast<std::uint8_t>(kind);
    randombytes_buf(datagram.data() + 1, NonceSize);
    crypto_aead_xchacha20poly1305_ietf_encrypt(datagram.data() + 1 + NonceSize, nullptr, plain, PlainSize, extra.data(),
                                               extra.size(), nullptr, datagram.data() + 1, root.data());
    return datagram;
}

bool openHandshake(SealedKind kind, const std::uint8_t *data, std::size_t size, const std::vector<std::uint8_t> &extra,
                   const SealKey &root, std::uint8_t (&plain)[PlainSize])
{
    if (size != HandshakeDatagramSize || data[0] != static_cast<std::uint8_t>(kind))
        return false;
    return crypto_aead_xchacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, data + 1 + NonceSize,
                                                      size - 1 - NonceSize, extra.data(), extra.size(), data + 1,
                                                      root.data()) == 0;
}

// A session key: the key exchange's, mixed with the root key and the session id, so that it depends on the
// root of trust as well as on the ephemeral keys.
SealKey sessionKey(const std::uint8_t *exchanged, std::uint64_t id, const SealKey &root)
{
    std::uint8_t input[crypto_kx_SESSIONKEYBYTES + 8];
    std::memcpy(input, exchanged, crypto_kx_SESSIONKEYBYTES);
    PutBigEndian64(input + crypto_kx_SESSIONKEYBYTES, id);
    SealKey key{};
    crypto_generichash(key.data(), key.size(), input, sizeof input, root.data(), root.size());
    sodium_memzero(input, sizeof input);
    return key;
}

std::shared_ptr<SealSession> makeSession(std::uint64_t id, SealSide side, std::uint8_t (&receive)[32],
                                         std::uint8_t (&send)[32], const SealKey &root)
{
    auto session = std::make_shared<SealSession>(id, side, sessionKey(send, id, root), sessionKey(receive, id, root));
    sodium_memzero(receive, sizeof receive);
    sodium_memzero(send, sizeof send);
    return session;
}

std::vector<std::uint8_t> helloExtra()
{
    return {static_cast<std::uint8_t>(SealedKind::Hello)};
}

// The answer is bound to the hello's public key: it opens for that hello only.
std::vector<std::uint8_t> answerExtra(const std::uint8_t *clientPublicKey)
{
    std::vector<std::uint8_t> extra(1 + crypto_kx_PUBLICKEYBYTES);
    extra[0] = static_cast<std::uint8_t>(SealedKind::HelloAnswer);
    std::memcpy(extra.data() + 1, clientPublicKey, crypto_kx_PUBLICKEYBYTES);
    return extra;
}

} // namespace

std::optional<RootKey> RootKey::derive(std::string_view encryptionKey, std::string_view handshakeKey)
{
    if (encryptionKey.empty() || handshakeKey.empty())
        return std::nullopt;
    startSodium();
    // BLAKE2b keyed with the handshake key over the provisioned key; the handshake key is hashed first, so
    // any length works.
    std::array<std::uint8_t, crypto_generichash_KEYBYTES> macKey{};
    crypto_generichash(macKey.data(), macKey.size(), reinterpret_cast<const unsigned char *>(handshakeKey.data()),
                       handshakeKey.size(), nullptr, 0);
    RootKey root;
    crypto_generichash(root.m_key.data(), root.m_key.size(),
                       reinterpret_cast<const unsigned char *>(encryptionKey.data()), encryptionKey.size(),
                       macKey.data(), macKey.size());
    sodium_memzero(macKey.data(), macKey.size());
    return root;
}

RootKey::~RootKey()
{
    sodium_memzero(m_key.data(), m_key.size());
}

ClientHello::ClientHello(const RootKey &root)
    : m_root(root.bytes())
{
    startSodium();
    crypto_kx_keypair(m_publicKey.data(), m_secretKey.data());
    std::uint8_t plain[PlainSize]{};
    std::memcpy(plain, m_publicKey.data(), m_publicKey.size());
    m_datagram = sealHandshake(SealedKind::Hello, plain, helloExtra(), m_root);
}

ClientHello::~ClientHello()
{
    sodium_memzero(m_secretKey.data(), m_secretKey.size());
    sodium_memzero(m_root.data(), m_root.size());
}

std::optional<ClientHello::Agreed> ClientHello::accept(const std::uint8_t *data, std::size_t size) const
{
    std::uint8_t plain[PlainSize]{};
    if (!openHandshake(SealedKind::HelloAnswer, data, size, answerExtra(m_publicKey.data()), m_root, plain))
        return std::nullopt;
    std::uint8_t receive[32];
    std::uint8_t send[32];
    if (crypto_kx_client_session_keys(receive, send, m_publicKey.data(), m_secretKey.data(), plain) != 0)
        return std::nullopt;
    const std::uint64_t id = ReadBigEndian64(plain + 32);
    Agreed agreed;
    std::memcpy(agreed.run.data(), plain + 40, agreed.run.size());
    agreed.session = makeSession(id, SealSide::Client, receive, send, m_root);
    return agreed;
}

HelloAnswerer::HelloAnswerer(const RootKey &root)
    : m_root(root.bytes())
{
    startSodium();
    randombytes_buf(m_run.data(), m_run.size());
}

HelloAnswerer::~HelloAnswerer()
{
    sodium_memzero(m_root.data(), m_root.size());
}

std::optional<HelloAnswerer::Answered> HelloAnswerer::answer(const std::uint8_t *data, std::size_t size) const
{
    std::uint8_t hello[PlainSize]{};
    if (!openHandshake(SealedKind::Hello, data, size, helloExtra(), m_root, hello))
        return std::nullopt;
    std::uint8_t publicKey[32];
    std::uint8_t secretKey[32];
    crypto_kx_keypair(publicKey, secretKey);
    std::uint8_t receive[32];
    std::uint8_t send[32];
    const bool agreed = crypto_kx_server_session_keys(receive, send, publicKey, secretKey, hello) == 0;
    sodium_memzero(secretKey, sizeof secretKey);
    if (!agreed)
        return std::nullopt;
    std::uint64_t id = 0;
    randombytes_buf(&id, sizeof id);
    std::uint8_t plain[PlainSize]{};
    std::memcpy(plain, publicKey, 32);
    PutBigEndian64(plain + 32, id);
    std::memcpy(plain + 40, m_run.data(), m_run.size());
    Answered answered;
    answered.answer = sealHandshake(SealedKind::HelloAnswer, plain, answerExtra(hello), m_root);
    answered.session = makeSession(id, SealSide::Server, receive, send, m_root);
    return answered;
}
