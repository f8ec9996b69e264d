#include "media_seal.h"

#include <linphone/api/c-call.h>
#include <ortp/rtpsession.h>

#include <arpa/inet.h>
#include <mutex>
#include <sys/socket.h>

#include <cstring>
#include <set>

// The transports that carry the seal. A transport leaves it when the stream destroys it, so that a new
// transport at the same address is never taken for a sealed one.
struct MediaSeal::Registry {
    std::mutex lock;
    std::set<RtpTransport *> sealed;
};

namespace {

struct SealContext {
    std::shared_ptr<const SessionKeyring> keyring;
    std::shared_ptr<MediaSeal::Registry> registry;
    RtpTransport *transport = nullptr;
    bool control = false; // RTCP
    // The session this stream seals under.
    std::mutex sessionLock;
    std::shared_ptr<SealSession> session;
};

// The encryption server's port the transport's datagrams go to and come from.
std::uint16_t streamOf(const SealContext &context)
{
    const RtpSession *session = context.transport->session;
    if (!session)
        return 0;
    const OrtpStream &stream = context.control ? session->rtcp.gs : session->rtp.gs;
    if (stream.rem_addr.ss_family != AF_INET)
        return 0;
    return ntohs(reinterpret_cast<const sockaddr_in &>(stream.rem_addr).sin_port);
}

std::size_t room(const mblk_t *message)
{
    return static_cast<std::size_t>(dblk_lim(message->b_datap) - message->b_rptr);
}

// Returns the sealed size; a datagram that cannot be sealed is not sent at all.
int sealOnSend(RtpTransportModifier *modifier, mblk_t *message)
{
    auto *context = static_cast<SealContext *>(modifier->data);
    std::shared_ptr<SealSession> session;
    {
        std::lock_guard guard(context->sessionLock);
        context->session = context->keyring->stayWith(context->session);
        session = context->session;
    }
    if (!session)
        return -1;
    const std::size_t plain = msgdsize(message);
    const std::size_t needed = plain + SealSession::overhead();
    // One buffer of our own with room for the seal: a shared or fragmented one is copied first.
    if (message->b_cont || dblk_ref_value(message->b_datap) > 1 || room(message) < needed)
        msgpullup(message, needed);
    const std::size_t sealed = session->sealInPlace(streamOf(*context), message->b_rptr, plain, room(message));
    return sealed == 0 ? -1 : static_cast<int>(sealed);
}

// Returns the plain size; a datagram that does not open is dropped.
int openOnReceive(RtpTransportModifier *modifier, mblk_t *message)
{
    const auto *context = static_cast<const SealContext *>(modifier->data);
    if (message->b_cont)
        msgpullup(message, static_cast<std::size_t>(-1));
    const auto size = static_cast<std::size_t>(message->b_wptr - message->b_rptr);
    const auto session = context->keyring->find(message->b_rptr, size);
    const auto plain = session ? session->openInPlace(streamOf(*context), message->b_rptr, size) : std::nullopt;
    return plain ? static_cast<int>(*plain) : -1;
}

// Once the far side's media address is known, the socket hears nobody else. (The session's own connected mode
// would skip the seal on what comes in, so the socket is connected here instead.)
void keepToPeer(const OrtpStream &stream)
{
    if (stream.socket < 0 || stream.rem_addrlen == 0)
        return;
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(stream.socket, reinterpret_cast<sockaddr *>(&peer), &size) == 0 && size == stream.rem_addrlen &&
        std::memcmp(&peer, &stream.rem_addr, size) == 0)
        return;
    ::connect(stream.socket, reinterpret_cast<const sockaddr *>(&stream.rem_addr), stream.rem_addrlen);
}

void destroyModifier(RtpTransportModifier *modifier)
{
    auto *context = static_cast<SealContext *>(modifier->data);
    {
        std::lock_guard guard(context->registry->lock);
        context->registry->sealed.erase(context->transport);
    }
    delete context;
    delete modifier;
}

} // namespace

MediaSeal::MediaSeal(std::shared_ptr<const SessionKeyring> keyring)
    : m_keyring(std::move(keyring))
    , m_registry(std::make_shared<Registry>())
{
}

MediaSeal::~MediaSeal() = default;

bool MediaSeal::protectTransport(RtpTransport *transport, bool control)
{
    if (!transport)
        return false;
    {
        std::lock_guard guard(m_registry->lock);
        if (!m_registry->sealed.insert(transport).second)
            return true;
    }
    auto *modifier = new RtpTransportModifier{};
    modifier->data = new SealContext{m_keyring, m_registry, transport, control, {}, {}};
    modifier->t_process_on_send = sealOnSend;
    modifier->t_process_on_receive = openOnReceive;
    modifier->t_destroy = destroyModifier;
    meta_rtp_transport_append_modifier(transport, modifier);
    return true;
}

bool MediaSeal::protect(LinphoneCall *call)
{
    const int streams = call ? linphone_call_get_stream_count(call) : 0;
    if (streams < 1)
        return false;
    for (int index = 0; index < streams; ++index) {
        RtpTransport *rtp = linphone_call_get_meta_rtp_transport(call, index);
        RtpTransport *rtcp = linphone_call_get_meta_rtcp_transport(call, index);
        if (!rtp || !rtcp || !rtp->session)
            return false;
        // Datagrams go to the media address the far side announced, and only that address is heard.
        rtp_session_set_symmetric_rtp(rtp->session, FALSE);
        if (!protectTransport(rtp, false) || !protectTransport(rtcp, true))
            return false;
        keepToPeer(rtp->session->rtp.gs);
        keepToPeer(rtp->session->rtcp.gs);
    }
    return true;
}
