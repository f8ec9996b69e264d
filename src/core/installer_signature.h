#pragma once

// The signature of a downloaded installer: Ed25519 over a digest of the installer's bytes and the version it
// claims to be, so that a signed installer cannot be offered as another version than the one it was signed
// for. Plain C++ on libsodium: the softphone, the launcher and the signing tool share it.

#include <array>
#include <cstddef>
#include <string>

namespace installer_signature {

using Digest = std::array<unsigned char, 64>;

// Hashes an installer as it arrives, in pieces.
class Hasher {
public:
    Hasher();
    void update(const void *data, std::size_t size);
    Digest finish();

private:
    alignas(64) unsigned char m_state[384];
};

enum class Verdict { Valid, NoKey, BadKey, BadSignature, NotSigned };

// Whether signatureText (the ".sig" file: the signature in base64, white space around it allowed) is the
// signature of digest and version under publicKey (base64 of the 32-byte Ed25519 key). An empty or malformed
// key never verifies.
Verdict verify(const std::string &publicKey, const Digest &digest, const std::string &version,
               const std::string &signatureText);

// Why a verdict is not Valid, for the log and the launcher's message.
const char *describe(Verdict verdict);

// The ".sig" text for digest and version under secretKey (base64 of the 64-byte Ed25519 secret key); empty
// when the key is malformed.
std::string sign(const std::string &secretKey, const Digest &digest, const std::string &version);

// A new key pair in base64.
void makeKeyPair(std::string &publicKey, std::string &secretKey);

} // namespace installer_signature
