#include "media_seal.h"

#include <linphone/api/c-call.h>
#include <ortp/rtpsession.h>

#include <cstring>
#include <mutex>
#include <set>

namespace {

// Transports that carry our modifier; oRTP owns them and the modifier.
std::set<RtpTransport *> &sealedTransports()
{
    static std::set<RtpTransport *> transports;
    return transports;
}
std::mutex &transportsLock()
{
    static std::mutex lock;
    return lock;
}

int sealOnSend(RtpTransportModifier *modifier, mblk_t *message)
{
    const auto *seal = static_cast<const DatagramSeal *>(modifier->data);
    const std::size_t size = msgdsize(message);
    msgpullup(message, size + DatagramSeal::overhead());
    const auto sealed = seal->seal(message->b_rptr, size);
    std::memcpy(message->b_rptr, sealed.data(), sealed.size());
    message->b_wptr = message->b_rptr + sealed.size();
    return static_cast<int>(sealed.size());
}

int openOnReceive(RtpTransportModifier *modifier, mblk_t *message)
{
    const auto *seal = static_cast<const DatagramSeal *>(modifier->data);
    msgpullup(message, static_cast<std::size_t>(-1));
    const auto size = static_cast<std::size_t>(message->b_wptr - message->b_rptr);
    const auto opened = seal->open(message->b_rptr, size);
    if (!opened)
        return -1;
    std::memcpy(message->b_rptr, opened->data(), opened->size());
    message->b_wptr = message->b_rptr + opened->size();
    return static_cast<int>(opened->size());
}

void destroyModifier(RtpTransportModifier *modifier)
{
    {
        std::lock_guard guard(transportsLock());
        sealedTransports().erase(modifier->transport);
    }
    delete static_cast<DatagramSeal *>(modifier->data);
    ortp_free(modifier);
}

void sealTransport(RtpTransport *transport, const DatagramSeal &seal)
{
    if (!transport)
        return;
    {
        std::lock_guard guard(transportsLock());
        if (!sealedTransports().insert(transport).second)
            return;
    }
    auto *modifier = static_cast<RtpTransportModifier *>(ortp_malloc0(sizeof(RtpTransportModifier)));
    modifier->data = new DatagramSeal(seal);
    modifier->t_process_on_send = sealOnSend;
    modifier->t_process_on_receive = openOnReceive;
    modifier->t_destroy = destroyModifier;
    meta_rtp_transport_append_modifier(transport, modifier);
}

} // namespace

void SealCallMedia(_LinphoneCall *call, const DatagramSeal &seal)
{
    if (!call || linphone_call_get_stream_count(call) < 1)
        return;
    sealTransport(linphone_call_get_meta_rtp_transport(call, 0), seal);
    sealTransport(linphone_call_get_meta_rtcp_transport(call, 0), seal);
}
