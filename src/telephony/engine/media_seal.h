#pragma once

#include "session_keyring.h"

#include <memory>

struct _LinphoneCall;
struct _RtpTransport;

// Seals a call's audio in the engine's own media path: each RTP and RTCP datagram of the call's audio stream is
// sealed under the path's current session just before it leaves its socket, and only datagrams that open come
// in. The stream of each is the encryption server's port it goes to. The sealing runs on the media thread; the
// transports own it and end it with the stream.
class MediaSeal final {
public:
    explicit MediaSeal(std::shared_ptr<const SessionKeyring> keyring);
    ~MediaSeal();
    MediaSeal(const MediaSeal &) = delete;
    MediaSeal &operator=(const MediaSeal &) = delete;

    // Seals every media stream of the call that is not sealed yet, and keeps its sockets to the one address
    // the media goes to. True when the RTP and RTCP of each stream carry the seal; false when the call has no
    // stream yet or one cannot be sealed.
    bool protect(_LinphoneCall *call);

    // The transports that carry the seal, shared with the sealing itself.
    struct Registry;

private:
    bool protectTransport(_RtpTransport *transport, bool control);

    std::shared_ptr<const SessionKeyring> m_keyring;
    std::shared_ptr<Registry> m_registry;
};
