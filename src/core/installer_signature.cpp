/*
 * Wraps libsodium for installer signatures. Hasher streams the installer's bytes into a 64-byte
 * crypto_generichash digest, message puts a fixed label and the version in front of that digest,
 * and verify and sign run detached Ed25519 over the resulting bytes. Keys and signatures travel as
 * standard padded base64, and decode accepts only text that decodes in full to exactly the size
 * asked for. Every entry point calls ready first, so the library is initialised once, on first
 * use.
 */
#include "installer_signature.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace installer_signature {

namespace {

bool ready()
{
    // The function-local static runs sodium_init once, even with several threads, and keeps
    // whether it failed.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For "  ab \n", first is 2 and last is 3, so substr(2, 2) gives "ab".
    return text.substr(first, last - first + 1);
}

// Exactly size bytes decoded from base64, or nothing.
bool decode(const std::string &text, unsigned char *out, std::size_t size)
{
    const std::string clean = trimmed(text);
    if (clean.empty())
        return false;
    // Decoding never yields more bytes than the text has characters, so a buffer this long always
    // suffices; a different decoded length fails the check below.
    std::vector<unsigned char> buffer(clean.size());
    std::size_t length = 0;
    const char *end = nullptr;
    // With no characters to ignore, decoding stops at any stray character, and end then falls
    // short of the text's end, which fails.
    if (sodium_base642bin(buffer.data(), buffer.size(), clean.data(), clean.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != clean.data() + clean.size() || length != size)
        return false;
    std::memcpy(out, buffer.data(), size);
    return true;
}

std::string encode(const unsigned char *data, std::size_t size)
{
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    // encoded_len counts the terminating NUL; resizing to strlen drops it from the result.
    text.resize(std::strlen(text.c_str()));
    return text;
}

// What is signed: a fixed label, the version and the installer's digest.
std::vector<unsigned char> message(const Digest &digest, const std::string &version)
{
    static const std::string label = "quorvane-installer-1\n";
    std::vector<unsigned char> bytes(label.begin(), label.end());
    bytes.insert(bytes.end(), version.begin(), version.end());
    // The newline ends the version, so the digest's bytes cannot be read as part of it.
    bytes.push_back('\n');
    bytes.insert(bytes.end(), digest.begin(), digest.end());
    return bytes;
}

} // namespace

Hasher::Hasher()
{
    // m_state is raw storage for the library's state, so the header needs no sodium include; the
    // assert checks that it is large enough and aligned enough.
    static_assert(sizeof m_state >= sizeof(crypto_generichash_state) && alignof(crypto_generichash_state) <= 64);
    ready();
    // Unkeyed, with an output length equal to Digest's 64 bytes; finish asks for the same length.
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state *>(m_state), nullptr, 0, Digest{}.size());
}

void Hasher::update(const void *data, std::size_t size)
{
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state *>(m_state),
                              static_cast<const unsigned char *>(data), size);
}

Digest Hasher::finish()
{
    Digest digest{};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state *>(m_state), digest.data(), digest.size());
    return digest;
}

Verdict verify(const std::string &publicKey, const Digest &digest, const std::string &version,
               const std::string &signatureText)
{
    // A library that failed to start can verify nothing, and that is reported as BadKey.
    if (!ready())
        return Verdict::BadKey;
    // A key of white space only is reported as no key, apart from a malformed one.
    if (trimmed(publicKey).empty())
        return Verdict::NoKey;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!decode(publicKey, key, sizeof key))
        return Verdict::BadKey;
    unsigned char signature[crypto_sign_BYTES];
    // The key is checked before the signature, so a bad key is reported even when the signature is
    // also malformed.
    if (!decode(signatureText, signature, sizeof signature))
        return Verdict::NotSigned;
    const auto signedBytes = message(digest, version);
    return crypto_sign_verify_detached(signature, signedBytes.data(), signedBytes.size(), key) == 0
               ? Verdict::Valid
               : Verdict::BadSignature;
}

const char *describe(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Valid:
        return "Installer signature valid";
    case Verdict::NoKey:
        return "No installer key in the deployment settings";
    case Verdict::BadKey:
        return "The installer key in the deployment settings is not valid";
    case Verdict::NotSigned:
        return "Installer signature missing or malformed";
    case Verdict::BadSignature:
        break;
    }
    return "Installer signature not valid";
}

std::string sign(const std::string &secretKey, const Digest &digest, const std::string &version)
{
    unsigned char key[crypto_sign_SECRETKEYBYTES];
    if (!ready() || !decode(secretKey, key, sizeof key))
        return {};
    unsigned char signature[crypto_sign_BYTES];
    const auto signedBytes = message(digest, version);
    crypto_sign_detached(signature, nullptr, signedBytes.data(), signedBytes.size(), key);
    // The decoded secret key is wiped from the stack once it has been used.
    sodium_memzero(key, sizeof key);
    // The trailing newline ends the .sig text; verify trims it off again.
    return encode(signature, sizeof signature) + "\n";
}

void makeKeyPair(std::string &publicKey, std::string &secretKey)
{
    ready();
    unsigned char publicBytes[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretBytes[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicBytes, secretBytes);
    publicKey = encode(publicBytes, sizeof publicBytes);
    secretKey = encode(secretBytes, sizeof secretBytes);
    // Only the raw secret bytes are wiped; the base64 copy stays in secretKey for the caller.
    sodium_memzero(secretBytes, sizeof secretBytes);
}

} // namespace installer_signature
