#pragma once

#include "telephony/engine/seal_handshake.h"

// Key pairs for encryption servers made by the tests themselves: the genuine one, and an impostor's.
inline const ServerKeyPair &TestServerKeys()
{
    static const ServerKeyPair keys =
        *ServerKeyPair::fromSecretText("38da4bedcbc36a6ebfb878d3004688f95882a7f0dd9985825ae343346735646f");
    return keys;
}

inline const ServerKeyPair &ImpostorServerKeys()
{
    static const ServerKeyPair keys =
        *ServerKeyPair::fromSecretText("60e68274482eb10aa4199d52352ea47a1fdcadecc0ebd3f48a38c26e520bac76");
    return keys;
}

// The root of trust for the test server's key.
inline RootKey TestRoot(const char *encryptionKey = "5829301746381920",
                        const char *handshakeKey = "qv-local-handshake-key1",
                        const ServerKeyPair &server = TestServerKeys())
{
    return *RootKey::derive(encryptionKey, handshakeKey, server.publicText());
}
