#pragma once

#include "datagram_seal.h"

#include <QHostAddress>

#include <netinet/in.h>

#include <array>
#include <thread>

// The audio of one call inside the engine: the media stack sends plain RTP and RTCP to this pair of
// loopback ports, and the pair sends them sealed to the media address the encryption server announced;
// sealed datagrams from there are opened and handed back. Datagrams that do not open are dropped.
// The relay runs on a thread of its own, so that audio keeps flowing while the windows are busy.
class MediaRelay final {
public:
    MediaRelay(const DatagramSeal &seal, const QHostAddress &remote, quint16 remoteRtpPort);
    ~MediaRelay();
    MediaRelay(const MediaRelay &) = delete;
    MediaRelay &operator=(const MediaRelay &) = delete;

    // The local RTP port (RTCP is the next one); 0 when no pair of ports could be had.
    quint16 rtpPort() const { return m_rtpPort; }
    const QHostAddress &remoteAddress() const { return m_remote; }
    quint16 remoteRtpPort() const { return m_remotePort; }

private:
    struct Leg {
        int local = -1;   // the engine's side, on loopback
        int outside = -1; // towards the encryption server's media address
        sockaddr_in engine{};
        bool engineKnown = false;
        sockaddr_in remote{};
    };
    bool bindPair();
    void run();
    void fromEngine(Leg &leg);
    void fromOutside(Leg &leg);

    const DatagramSeal &m_seal;
    QHostAddress m_remote;
    quint16 m_remotePort;
    quint16 m_rtpPort = 0;
    std::array<Leg, 2> m_legs; // RTP, then RTCP on the next ports
    std::array<int, 2> m_stop{-1, -1};
    std::thread m_thread;
};
