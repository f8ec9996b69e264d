// The relay's rewriting of the SIP it carries, both ways, and the check of the media a far side offers: any
// message a registrar or a far end could send.
#include "telephony/engine/sip_relay.h"
#include "telephony/engine/media_offer.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static SipRelay relay;
    const std::string message(reinterpret_cast<const char *>(data), size);
    relay.towardsEngine(message);
    relay.towardsServer(message);
    UnsealableMedia(SessionDescriptionOf(message));
    CallIdOf(message);
    return 0;
}
