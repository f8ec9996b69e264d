/*
 * Runs the two-message sealed-path handshake over libsodium. ClientHello builds one fixed-size
 * hello, then opens either the server's answer or a cookie reply. HelloAnswerer checks hellos,
 * hands out cookies and answers with a new session. Both sides drive the same Symmetric state
 * through beginHandshake, the client's ephemeral key and the static exchange, so hash and chaining
 * key agree only when both hold the same root and server key. The client keeps just a transcript,
 * from which accept rebuilds the state for each datagram. makeSession splits the final chaining
 * key and binds both transport keys to the session id and root.
 */
#include "seal_handshake.h"

#include "big_endian.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t KeySize = 32;
constexpr std::size_t TagSize = crypto_aead_chacha20poly1305_ietf_ABYTES;
constexpr std::size_t MacSize = 16;
// The hello's sealed payload is 24 zero bytes; it carries nothing but what its tag authenticates,
// under keys from the pre-shared key and the es exchange.
constexpr std::size_t HelloPayloadSize = 24;
// An answer's payload: the session id as 8 big-endian bytes, then the 16-byte server run.
constexpr std::size_t AnswerPayloadSize = 8 + 16;
// Where the parts of a hello start.
constexpr std::size_t HelloSealedAt = 1 + KeySize;
// Worked offsets: the sealed part starts at 1 + 32 = 33, the first MAC at 33 + 24 + 16 = 73 and
// the second at 89, so a hello is 105 bytes and each MAC covers every byte before it.
constexpr std::size_t HelloMac1At = HelloSealedAt + HelloPayloadSize + TagSize;
constexpr std::size_t HelloMac2At = HelloMac1At + MacSize;
static_assert(HelloMac2At + MacSize == HelloSize);
static_assert(HelloAnswerSize == 1 + KeySize + AnswerPayloadSize + TagSize);
static_assert(CookieReplySize == 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + sizeof(Cookie) +
                                     crypto_aead_xchacha20poly1305_ietf_ABYTES);
// Keeps the answer (73 bytes) and the cookie reply (57 bytes) no longer than the 105-byte hello
// that prompts them.
static_assert(HelloAnswerSize <= HelloSize && CookieReplySize <= HelloSize);
static_assert(crypto_scalarmult_BYTES == KeySize && crypto_scalarmult_SCALARBYTES == KeySize);

// Both strings go into the transcript, so if either side changes a byte of them, every sealed
// payload fails to open.
constexpr std::string_view ProtocolName = "Noise_NKpsk0_25519_ChaChaPoly_SHA256";
constexpr std::string_view Prologue = "Quorvane sealed path 2";

// Called at each entry point that uses libsodium; sodium_init may be called again and only a
// negative result means failure.
void startSodium()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

const std::uint8_t *bytesOf(std::string_view text)
{
    return reinterpret_cast<const std::uint8_t *>(text.data());
}

// HMAC-SHA256 of data followed, when moreSize is nonzero, by more; the state is wiped because it
// holds key material.
void hmac(SealKey &out, const SealKey &key, const std::uint8_t *data, std::size_t size,
          const std::uint8_t *more = nullptr, std::size_t moreSize = 0)
{
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, data, size);
    if (moreSize > 0)
        crypto_auth_hmacsha256_update(&state, more, moreSize);
    crypto_auth_hmacsha256_final(&state, out.data());
    sodium_memzero(&state, sizeof state);
}

// Noise's HKDF: two or three keys out of the chaining key and the input.
void hkdf(const SealKey &chainingKey, const std::uint8_t *input, std::size_t size, SealKey *out, int count)
{
    // temporary is HMAC(chainingKey, input); out[0] = HMAC(temporary, 0x01) and each later out[i]
    // = HMAC(temporary, out[i-1] || i+1), so with count 3 the inputs are 0x01, out[0]||0x02,
    // out[1]||0x03. out must hold at least count keys.
    SealKey temporary{};
    hmac(temporary, chainingKey, input, size);
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint8_t>(i + 1);
        if (i == 0)
            hmac(out[i], temporary, &index, 1);
        else
            hmac(out[i], temporary, out[i - 1].data(), out[i - 1].size(), &index, 1);
    }
    sodium_memzero(temporary.data(), temporary.size());
}

// Noise's symmetric state: the chaining key, the transcript's hash and the cipher key with its counter.
class Symmetric {
public:
    Symmetric()
    {
        // The SHA-256 of the protocol name seeds both hash and chaining key; the prologue then
        // goes into the hash only.
        crypto_hash_sha256(m_hash.data(), bytesOf(ProtocolName), ProtocolName.size());
        m_chainingKey = m_hash;
        mixHash(bytesOf(Prologue), Prologue.size());
    }
    // Resumes from a saved chaining key and hash; cipher key and counter start at zero, so a
    // mixKey must precede any encrypt or decrypt.
    Symmetric(const SealKey &chainingKey, const SealKey &hash)
        : m_chainingKey(chainingKey)
        , m_hash(hash)
    {
    }
    ~Symmetric()
    {
        sodium_memzero(m_chainingKey.data(), m_chainingKey.size());
        sodium_memzero(m_key.data(), m_key.size());
    }
    Symmetric(const Symmetric &) = delete;
    Symmetric &operator=(const Symmetric &) = delete;

    const SealKey &chainingKey() const { return m_chainingKey; }
    const SealKey &hash() const { return m_hash; }

    // hash = SHA-256(hash || data).
    void mixHash(const std::uint8_t *data, std::size_t size)
    {
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        crypto_hash_sha256_update(&state, m_hash.data(), m_hash.size());
        crypto_hash_sha256_update(&state, data, size);
        crypto_hash_sha256_final(&state, m_hash.data());
    }
    // Two HKDF outputs: the next chaining key and a new cipher key, whose counter restarts at
    // zero.
    void mixKey(const std::uint8_t *input, std::size_t size)
    {
        SealKey out[2];
        hkdf(m_chainingKey, input, size, out, 2);
        m_chainingKey = out[0];
        useKey(out[1]);
        sodium_memzero(out, sizeof out);
    }
    // Three outputs: chaining key, a value for the hash, and the cipher key; used here only for
    // the pre-shared key.
    void mixKeyAndHash(const SealKey &input)
    {
        SealKey out[3];
        hkdf(m_chainingKey, input.data(), input.size(), out, 3);
        m_chainingKey = out[0];
        mixHash(out[1].data(), out[1].size());
        useKey(out[2]);
        sodium_memzero(out, sizeof out);
    }
    // Mixes in a Diffie-Hellman result; false for a public key of low order.
    bool mixExchange(const SealKey &secret, const std::uint8_t *publicKey)
    {
        SealKey shared{};
        // crypto_scalarmult fails when the result is all zeros, as a low-order public key gives;
        // the chaining key is then left as it was.
        const bool good = crypto_scalarmult(shared.data(), secret.data(), publicKey) == 0;
        if (good)
            mixKey(shared.data(), shared.size());
        sodium_memzero(shared.data(), shared.size());
        return good;
    }
    // Writes size + TagSize bytes.
    void encryptAndHash(const std::uint8_t *plain, std::size_t size, std::uint8_t *out)
    {
        // The transcript hash is the associated data, so the tag also authenticates everything
        // mixed so far; the hash then absorbs the ciphertext with its tag.
        const auto nonce = nextNonce();
        crypto_aead_chacha20poly1305_ietf_encrypt(out, nullptr, plain, size, m_hash.data(), m_hash.size(), nullptr,
                                                  nonce.data(), m_key.data());
        mixHash(out, size + TagSize);
    }
    bool decryptAndHash(const std::uint8_t *sealed, std::size_t size, std::uint8_t *plain)
    {
        const auto nonce = nextNonce();
        // On a bad tag the hash is untouched, but the nonce counter has already advanced.
        if (crypto_aead_chacha20poly1305_ietf_decrypt(plain, nullptr, nullptr, sealed, size, m_hash.data(),
                                                      m_hash.size(), nonce.data(), m_key.data()) != 0)
            return false;
        mixHash(sealed, size);
        return true;
    }
    // The two transport keys: the initiator's sending key first.
    void split(SealKey &first, SealKey &second) const
    {
        SealKey out[2];
        // HKDF with empty input over the final chaining key.
        hkdf(m_chainingKey, nullptr, 0, out, 2);
        first = out[0];
        second = out[1];
        sodium_memzero(out, sizeof out);
    }

private:
    void useKey(const SealKey &key)
    {
        m_key = key;
        m_nonce = 0;
    }
    std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nextNonce()
    {
        // A 12-byte nonce: four zero bytes, then the counter little-endian; counter 1 gives byte 4
        // = 1 and all others zero.
        std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES> nonce{};
        for (int i = 0; i < 8; ++i)
            nonce[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(m_nonce >> (8 * i));
        ++m_nonce;
        return nonce;
    }

    SealKey m_chainingKey{};
    SealKey m_hash{};
    SealKey m_key{};
    std::uint64_t m_nonce = 0;
};

// The handshake's opening, the same on both sides: the server's static key known beforehand, then the
// pre-shared key.
void beginHandshake(Symmetric &state, const PublicKey &serverKey, const SealKey &root)
{
    // The server's static key is a pre-message, mixed into the hash alone; the pre-shared key goes
    // in before any message token.
    state.mixHash(serverKey.data(), serverKey.size());
    state.mixKeyAndHash(root);
}

// Keys for the MAC of a hello and for sealing a cookie, derived from the root of trust.
SealKey labelledKey(std::string_view label, const SealKey &root, const PublicKey &serverKey)
{
    crypto_generichash_state state;
    // BLAKE2b keyed with the root over label then server key, 32 bytes out; each label gives an
    // unrelated key from the same root.
    crypto_generichash_init(&state, root.data(), root.size(), KeySize);
    crypto_generichash_update(&state, bytesOf(label), label.size());
    crypto_generichash_update(&state, serverKey.data(), serverKey.size());
    SealKey key{};
    crypto_generichash_final(&state, key.data(), key.size());
    return key;
}

void mac(std::uint8_t *out, const std::uint8_t *data, std::size_t size, const std::uint8_t *key, std::size_t keySize)
{
    // A 16-byte keyed BLAKE2b; callers key it with a 16-byte cookie or a 32-byte labelled key.
    crypto_generichash(out, MacSize, data, size, key, keySize);
}

void ephemeralKeyPair(PublicKey &publicKey, SealKey &secretKey)
{
    // A random scalar; crypto_scalarmult_base clamps it itself, so nothing is clamped here.
    randombytes_buf(secretKey.data(), secretKey.size());
    crypto_scalarmult_base(publicKey.data(), secretKey.data());
}

// A session key: a transport key mixed with the root key and the session id, so that it belongs to this
// session only.
SealKey sessionKey(const SealKey &transport, std::uint64_t id, const SealKey &root)
{
    // The 32-byte transport key followed by the id as 8 big-endian bytes, hashed by BLAKE2b keyed
    // with the root.
    std::uint8_t input[KeySize + 8];
    std::memcpy(input, transport.data(), KeySize);
    PutBigEndian64(input + KeySize, id);
    SealKey key{};
    crypto_generichash(key.data(), key.size(), input, sizeof input, root.data(), root.size());
    sodium_memzero(input, sizeof input);
    return key;
}

std::shared_ptr<SealSession> makeSession(std::uint64_t id, SealSide side, const Symmetric &state, const SealKey &root)
{
    SealKey fromClient{};
    SealKey fromServer{};
    // fromClient is the initiator's sending key. The client passes fromClient first, the server
    // fromServer, so each side's first key is its sending key and its second the peer's.
    state.split(fromClient, fromServer);
    const bool client = side == SealSide::Client;
    auto session = std::make_shared<SealSession>(id, side, sessionKey(client ? fromClient : fromServer, id, root),
                                                 sessionKey(client ? fromServer : fromClient, id, root));
    sodium_memzero(fromClient.data(), fromClient.size());
    sodium_memzero(fromServer.data(), fromServer.size());
    return session;
}

std::optional<SealKey> keyFromText(std::string_view text)
{
    SealKey key{};
    std::size_t length = 0;
    // Exactly 64 characters, all hexadecimal: sodium_hex2bin gets no ignore set, so any other
    // character fails it, and length confirms 32 bytes were written.
    if (text.size() != 2 * KeySize ||
        sodium_hex2bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, nullptr) != 0 ||
        length != KeySize)
        return std::nullopt;
    return key;
}

std::string textOf(const std::array<std::uint8_t, KeySize> &key)
{
    // 64 digits plus the terminating zero that sodium_bin2hex writes.
    char text[2 * KeySize + 1];
    sodium_bin2hex(text, sizeof text, key.data(), key.size());
    return text;
}

} // namespace

ServerKeyPair ServerKeyPair::generate()
{
    startSodium();
    ServerKeyPair keys;
    // The same random-scalar generation as ephemeral keys; only the caller keeping the pair makes
    // it long-term.
    ephemeralKeyPair(keys.m_public, keys.m_secret);
    return keys;
}

std::optional<ServerKeyPair> ServerKeyPair::fromSecretText(std::string_view text)
{
    startSodium();
    auto secret = keyFromText(text);
    if (!secret)
        return std::nullopt;
    ServerKeyPair keys;
    keys.m_secret = *secret;
    // The parsed copy is wiped once it is in the pair.
    sodium_memzero(secret->data(), secret->size());
    crypto_scalarmult_base(keys.m_public.data(), keys.m_secret.data());
    return keys;
}

ServerKeyPair::~ServerKeyPair()
{
    sodium_memzero(m_secret.data(), m_secret.size());
}

std::string ServerKeyPair::publicText() const
{
    return textOf(m_public);
}

std::string ServerKeyPair::secretText() const
{
    return textOf(m_secret);
}

std::optional<RootKey> RootKey::derive(std::string_view encryptionKey, std::string_view handshakeKey,
                                       std::string_view serverPublicKey)
{
    if (encryptionKey.empty() || handshakeKey.empty())
        return std::nullopt;
    startSodium();
    const auto serverKey = keyFromText(serverPublicKey);
    if (!serverKey)
        return std::nullopt;
    // A key of low order would make every exchange with it known to all.
    SealKey probe{};
    SealKey shared{};
    randombytes_buf(probe.data(), probe.size());
    // A low-order point times any clamped scalar gives all zeros, so one random probe decides.
    const bool usable = crypto_scalarmult(shared.data(), probe.data(), serverKey->data()) == 0;
    sodium_memzero(probe.data(), probe.size());
    sodium_memzero(shared.data(), shared.size());
    if (!usable)
        return std::nullopt;
    // BLAKE2b keyed with the handshake key over the provisioned key; the handshake key is hashed first, so
    // any length works.
    std::array<std::uint8_t, crypto_generichash_KEYBYTES> macKey{};
    // Both keys are hashed as the raw bytes of their text, without decoding.
    crypto_generichash(macKey.data(), macKey.size(), bytesOf(handshakeKey), handshakeKey.size(), nullptr, 0);
    RootKey root;
    crypto_generichash(root.m_key.data(), root.m_key.size(), bytesOf(encryptionKey), encryptionKey.size(),
                       macKey.data(), macKey.size());
    sodium_memzero(macKey.data(), macKey.size());
    root.m_serverKey = *serverKey;
    return root;
}

RootKey::~RootKey()
{
    sodium_memzero(m_key.data(), m_key.size());
}

ClientHello::ClientHello(const RootKey &root)
    : m_root(root.bytes())
    , m_serverKey(root.serverKey())
    , m_datagram(HelloSize)
{
    startSodium();
    ephemeralKeyPair(m_publicKey, m_secretKey);
    Symmetric state;
    beginHandshake(state, m_serverKey, m_root);
    // Layout: kind, ephemeral key at 1, sealed part at 33, first MAC at 73; the second MAC stays
    // zero from the vector's construction until takeCookie writes it.
    m_datagram[0] = static_cast<std::uint8_t>(SealedKind::Hello);
    std::memcpy(m_datagram.data() + 1, m_publicKey.data(), KeySize);
    state.mixHash(m_publicKey.data(), KeySize);
    // Because a pre-shared key is in use, the ephemeral key is also mixed as key material; the
    // server mirrors both calls in the same order.
    state.mixKey(m_publicKey.data(), KeySize);
    // A server key of low order was refused when the root was derived.
    state.mixExchange(m_secretKey, m_serverKey.data());
    const std::uint8_t padding[HelloPayloadSize]{};
    // Sealing zeros still yields a tag under the key from es and the pre-shared key.
    state.encryptAndHash(padding, sizeof padding, m_datagram.data() + HelloSealedAt);
    SealKey macKey = labelledKey("mac1", m_root, m_serverKey);
    mac(m_datagram.data() + HelloMac1At, m_datagram.data(), HelloMac1At, macKey.data(), macKey.size());
    sodium_memzero(macKey.data(), macKey.size());
    // Only chaining key and hash are kept; accept rebuilds a Symmetric from them and replaces its
    // cipher key before use.
    m_transcript = {state.chainingKey(), state.hash()};
}

ClientHello::~ClientHello()
{
    sodium_memzero(m_secretKey.data(), m_secretKey.size());
    sodium_memzero(m_root.data(), m_root.size());
    sodium_memzero(m_transcript.chainingKey.data(), m_transcript.chainingKey.size());
}

std::optional<ClientHello::Agreed> ClientHello::accept(const std::uint8_t *data, std::size_t size) const
{
    // Exactly 73 bytes with the answer kind. accept is const and starts from the transcript each
    // time, so a bad datagram leaves the hello able to accept the true answer later.
    if (size != HelloAnswerSize || data[0] != static_cast<std::uint8_t>(SealedKind::HelloAnswer))
        return std::nullopt;
    Symmetric state(m_transcript.chainingKey, m_transcript.hash);
    const std::uint8_t *serverEphemeral = data + 1;
    state.mixHash(serverEphemeral, KeySize);
    state.mixKey(serverEphemeral, KeySize);
    std::uint8_t plain[AnswerPayloadSize];
    // The ee exchange, then the payload opens only under keys from the pre-shared key, es and ee;
    // failure at either step gives nothing.
    if (!state.mixExchange(m_secretKey, serverEphemeral) ||
        !state.decryptAndHash(data + 1 + KeySize, AnswerPayloadSize + TagSize, plain))
        return std::nullopt;
    // Session id from the first 8 bytes, big-endian, then the 16-byte run.
    const std::uint64_t id = ReadBigEndian64(plain);
    Agreed agreed;
    std::memcpy(agreed.run.data(), plain + 8, agreed.run.size());
    agreed.session = makeSession(id, SealSide::Client, state, m_root);
    return agreed;
}

bool ClientHello::takeCookie(const std::uint8_t *data, std::size_t size)
{
    if (size != CookieReplySize || data[0] != static_cast<std::uint8_t>(SealedKind::CookieReply))
        return false;
    // The cookie is sealed for the sender of this hello's first MAC.
    SealKey key = labelledKey("cookie", m_root, m_serverKey);
    Cookie cookie{};
    const std::uint8_t *nonce = data + 1;
    // The ciphertext is the 32 bytes after kind and 24-byte nonce (cookie plus tag); the
    // associated data is this hello's first MAC, so a reply made for another hello does not open.
    const bool opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
                            cookie.data(), nullptr, nullptr, nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                            size - 1 - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, m_datagram.data() + HelloMac1At,
                            MacSize, nonce, key.data()) == 0;
    sodium_memzero(key.data(), key.size());
    if (!opened)
        return false;
    // The second MAC covers the 89 bytes before it, first MAC included; a later cookie overwrites
    // it and leaves the rest of the hello unchanged.
    mac(m_datagram.data() + HelloMac2At, m_datagram.data(), HelloMac2At, cookie.data(), cookie.size());
    sodium_memzero(cookie.data(), cookie.size());
    return true;
}

HelloAnswerer::HelloAnswerer(const RootKey &root, const ServerKeyPair &keys)
    : m_root(root.bytes())
    , m_keys(keys)
{
    startSodium();
    // The run is drawn once per answerer; both cookie secrets start random, so no cookie counts
    // until this answerer hands one out.
    randombytes_buf(m_run.data(), m_run.size());
    randombytes_buf(m_cookieSecret.data(), m_cookieSecret.size());
    randombytes_buf(m_previousCookieSecret.data(), m_previousCookieSecret.size());
}

HelloAnswerer::~HelloAnswerer()
{
    sodium_memzero(m_root.data(), m_root.size());
    sodium_memzero(m_cookieSecret.data(), m_cookieSecret.size());
    sodium_memzero(m_previousCookieSecret.data(), m_previousCookieSecret.size());
}

bool HelloAnswerer::looksGenuine(const std::uint8_t *data, std::size_t size) const
{
    if (size != HelloSize || data[0] != static_cast<std::uint8_t>(SealedKind::Hello))
        return false;
    SealKey key = labelledKey("mac1", m_root, m_keys.publicKey());
    std::uint8_t expected[MacSize];
    mac(expected, data, HelloMac1At, key.data(), key.size());
    sodium_memzero(key.data(), key.size());
    // Constant-time comparison of the 16-byte MAC.
    return crypto_verify_16(expected, data + HelloMac1At) == 0;
}

Cookie HelloAnswerer::cookieFor(const SealKey &secret, const HelloSource &source) const
{
    Cookie cookie{};
    crypto_generichash(cookie.data(), cookie.size(), source.data(), source.size(), secret.data(), secret.size());
    return cookie;
}

bool HelloAnswerer::carriesCookie(const std::uint8_t *data, std::size_t size, const HelloSource &source) const
{
    // Checks only the length, not the kind; the current secret is tried first, then the previous
    // one.
    if (size != HelloSize)
        return false;
    for (const SealKey *secret : {&m_cookieSecret, &m_previousCookieSecret}) {
        const Cookie cookie = cookieFor(*secret, source);
        std::uint8_t expected[MacSize];
        mac(expected, data, HelloMac2At, cookie.data(), cookie.size());
        if (crypto_verify_16(expected, data + HelloMac2At) == 0)
            return true;
    }
    return false;
}

std::vector<std::uint8_t> HelloAnswerer::cookieReply(const std::uint8_t *data, std::size_t size,
                                                     const HelloSource &source) const
{
    if (size != HelloSize)
        return {};
    // Checks only the length, so the caller runs looksGenuine first. Each reply gets a new random
    // 24-byte nonce, and its cookie always comes from the current secret.
    SealKey key = labelledKey("cookie", m_root, m_keys.publicKey());
    const Cookie cookie = cookieFor(m_cookieSecret, source);
    std::vector<std::uint8_t> reply(CookieReplySize);
    reply[0] = static_cast<std::uint8_t>(SealedKind::CookieReply);
    std::uint8_t *nonce = reply.data() + 1;
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, nullptr,
                                               cookie.data(), cookie.size(), data + HelloMac1At, MacSize, nullptr,
                                               nonce, key.data());
    sodium_memzero(key.data(), key.size());
    return reply;
}

void HelloAnswerer::changeCookieSecret()
{
    // With secret A current: after one change A is the previous secret and its cookies still
    // count; after a second change they fail.
    m_previousCookieSecret = m_cookieSecret;
    randombytes_buf(m_cookieSecret.data(), m_cookieSecret.size());
}

std::optional<HelloAnswerer::Answered> HelloAnswerer::answer(const std::uint8_t *data, std::size_t size) const
{
    if (!looksGenuine(data, size))
        return std::nullopt;
    // Mirrors the client's construction step for step; any change in order changes the hash, and
    // the client's decrypt fails.
    Symmetric state;
    beginHandshake(state, m_keys.publicKey(), m_root);
    const std::uint8_t *clientEphemeral = data + 1;
    state.mixHash(clientEphemeral, KeySize);
    state.mixKey(clientEphemeral, KeySize);
    std::uint8_t padding[HelloPayloadSize];
    // The es exchange from the server's side: its static secret with the client's ephemeral key.
    if (!state.mixExchange(m_keys.secretKey(), clientEphemeral) ||
        !state.decryptAndHash(data + HelloSealedAt, HelloPayloadSize + TagSize, padding))
        return std::nullopt;
    PublicKey publicKey{};
    SealKey secretKey{};
    ephemeralKeyPair(publicKey, secretKey);
    Answered answered;
    answered.answer.resize(HelloAnswerSize);
    answered.answer[0] = static_cast<std::uint8_t>(SealedKind::HelloAnswer);
    std::memcpy(answered.answer.data() + 1, publicKey.data(), KeySize);
    state.mixHash(publicKey.data(), KeySize);
    state.mixKey(publicKey.data(), KeySize);
    // The ee exchange; the ephemeral secret is wiped whether or not it succeeds.
    const bool exchanged = state.mixExchange(secretKey, clientEphemeral);
    sodium_memzero(secretKey.data(), secretKey.size());
    if (!exchanged)
        return std::nullopt;
    std::uint64_t id = 0;
    // A random id; PutBigEndian64 fixes its byte order on the wire so the client reads the same
    // value.
    randombytes_buf(&id, sizeof id);
    std::uint8_t plain[AnswerPayloadSize];
    PutBigEndian64(plain, id);
    std::memcpy(plain + 8, m_run.data(), m_run.size());
    // Sealed with counter 0 under the key from ee, written at offset 33, which fills the 73-byte
    // answer.
    state.encryptAndHash(plain, sizeof plain, answered.answer.data() + 1 + KeySize);
    answered.session = makeSession(id, SealSide::Server, state, m_root);
    return answered;
}
