// Opening a sealed datagram, as the program's relay and the encryption server both do: any bytes from the
// network, opened in place and as a copy with the same verdict; and any bytes sealed here open to themselves.
#include "telephony/engine/datagram_seal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const DatagramSeal seal("5829301746381920", "qv-local-handshake-key1");
    const auto opened = seal.open(data, size);
    std::vector<std::uint8_t> buffer(data, data + size);
    const auto inPlace = seal.openInPlace(buffer.data(), buffer.size());
    if (opened.has_value() != inPlace.has_value())
        std::abort();
    // And what is sealed here opens there.
    const auto sealed = seal.seal(data, size);
    const auto back = seal.open(sealed.data(), sealed.size());
    if (!back || back->size() != size || (size > 0 && std::memcmp(back->data(), data, size) != 0))
        std::abort();
    return 0;
}
