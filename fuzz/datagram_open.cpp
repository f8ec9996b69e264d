// Opening what arrives on the sealed path, as the program's relay and the encryption server both do: any bytes
// from the network taken as a hello (its first look, its cookie, its answer), as a hello's answer, as a cookie
// reply and as a session's datagram, opened in place and as a copy with the same verdict; and any bytes sealed
// here open to themselves, once.
#include "telephony/engine/seal_handshake.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const ServerKeyPair &keys()
{
    // Fixed, so that the seed corpus holds a real hello, answer and cookie reply for it.
    static const ServerKeyPair pair =
        *ServerKeyPair::fromSecretText("8d1f0f5e6ab6e1c2e3f4a5b6c7d8e9fa0b1c2d3e4f5061728394a5b6c7d8e9fa");
    return pair;
}

const RootKey &root()
{
    static const RootKey key = *RootKey::derive("5829301746381920", "qv-local-handshake-key1", keys().publicText());
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static HelloAnswerer answerer(root(), keys());
    static ClientHello hello(root());
    // Sessions with the same id and keys at both ends, so that what one seals the other may open.
    static const SealKey clientToServer{1, 2, 3};
    static const SealKey serverToClient{4, 5, 6};
    static SealSession server(7, SealSide::Server, serverToClient, clientToServer);
    static SealSession client(7, SealSide::Client, clientToServer, serverToClient);

    answerer.answer(data, size);
    const HelloSource source{127, 0, 0, 1, 0, 1};
    if (answerer.looksGenuine(data, size)) {
        answerer.carriesCookie(data, size, source);
        answerer.cookieReply(data, size, source);
    }
    hello.accept(data, size);
    hello.takeCookie(data, size);
    SealSession::idOf(data, size);
    std::vector<std::uint8_t> buffer(data, data + size);
    // A datagram that opens as a copy is then a replay in place, and the other way round.
    const bool opened = server.open(5060, data, size).has_value();
    if (opened && server.openInPlace(5060, buffer.data(), buffer.size()))
        std::abort();
    buffer.assign(data, data + size);
    const bool openedInPlace = client.openInPlace(5060, buffer.data(), buffer.size()).has_value();
    if (openedInPlace && client.open(5060, data, size))
        std::abort();

    // And what is sealed here opens there, once.
    const auto sealed = client.seal(41000, data, size);
    const auto back = server.open(41000, sealed.data(), sealed.size());
    if (!back || back->size() != size || (size > 0 && std::memcmp(back->data(), data, size) != 0))
        std::abort();
    if (server.open(41000, sealed.data(), sealed.size()))
        std::abort();
    return 0;
}
