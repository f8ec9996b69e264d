#pragma once

#include "datagram_seal.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// The audio of one call inside the engine: the media stack sends plain RTP and RTCP to this pair of
// loopback ports, and the pair sends them sealed to the media address the encryption server announced;
// sealed datagrams from there are opened and handed back. Datagrams that do not open are dropped.
class MediaRelay final : public QObject {
    Q_OBJECT

public:
    MediaRelay(const DatagramSeal &seal, QHostAddress remote, quint16 remoteRtpPort, QObject *parent = nullptr);

    // The local RTP port (RTCP is the next one); 0 when no pair of ports could be had.
    quint16 rtpPort() const;
    const QHostAddress &remoteAddress() const { return m_remote; }
    quint16 remoteRtpPort() const { return m_remotePort; }

private:
    struct Leg {
        QUdpSocket local;
        QUdpSocket outside;
        QHostAddress engineAddress;
        quint16 enginePort = 0;
        quint16 remotePort = 0;
    };
    void fromEngine(Leg &leg);
    void fromOutside(Leg &leg);

    const DatagramSeal &m_seal;
    QHostAddress m_remote;
    quint16 m_remotePort;
    Leg m_rtp;
    Leg m_rtcp;
};
