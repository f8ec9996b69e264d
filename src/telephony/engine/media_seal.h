#pragma once

#include "datagram_seal.h"

struct _LinphoneCall;

// Seals the call's audio RTP and RTCP like the SIP datagrams: a modifier on each transport of the audio
// stream seals what is sent and opens what arrives, dropping what does not open. Transports already sealed
// are left alone, so calling it again after a stream change is safe.
void SealCallMedia(_LinphoneCall *call, const DatagramSeal &seal);
