#include "media_relay.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>

MediaRelay::MediaRelay(const DatagramSeal &seal, QHostAddress remote, quint16 remoteRtpPort, QObject *parent)
    : QObject(parent)
    , m_seal(seal)
    , m_remote(std::move(remote))
    , m_remotePort(remoteRtpPort)
{
    // RTCP goes on the port after RTP's, on both sides.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const auto port = static_cast<quint16>(40000 + 2 * QRandomGenerator::global()->bounded(5000));
        if (!m_rtp.local.bind(QHostAddress::LocalHost, port))
            continue;
        if (m_rtcp.local.bind(QHostAddress::LocalHost, static_cast<quint16>(port + 1)))
            break;
        m_rtp.local.close();
    }
    m_rtp.remotePort = remoteRtpPort;
    m_rtcp.remotePort = static_cast<quint16>(remoteRtpPort + 1);
    for (Leg *leg : {&m_rtp, &m_rtcp}) {
        leg->outside.bind(QHostAddress::AnyIPv4, 0);
        connect(&leg->local, &QUdpSocket::readyRead, this, [this, leg] { fromEngine(*leg); });
        connect(&leg->outside, &QUdpSocket::readyRead, this, [this, leg] { fromOutside(*leg); });
    }
}

quint16 MediaRelay::rtpPort() const
{
    return m_rtcp.local.state() == QAbstractSocket::BoundState ? m_rtp.local.localPort() : 0;
}

void MediaRelay::fromEngine(Leg &leg)
{
    while (leg.local.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = leg.local.receiveDatagram();
        leg.engineAddress = datagram.senderAddress();
        leg.enginePort = static_cast<quint16>(datagram.senderPort());
        const QByteArray plain = datagram.data();
        const auto sealed = m_seal.seal(reinterpret_cast<const std::uint8_t *>(plain.constData()),
                                        static_cast<std::size_t>(plain.size()));
        leg.outside.writeDatagram(reinterpret_cast<const char *>(sealed.data()), static_cast<qint64>(sealed.size()),
                                  m_remote, leg.remotePort);
    }
}

void MediaRelay::fromOutside(Leg &leg)
{
    while (leg.outside.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = leg.outside.receiveDatagram();
        if (leg.enginePort == 0)
            continue;
        const QByteArray sealed = datagram.data();
        const auto plain = m_seal.open(reinterpret_cast<const std::uint8_t *>(sealed.constData()),
                                       static_cast<std::size_t>(sealed.size()));
        if (!plain)
            continue;
        leg.local.writeDatagram(reinterpret_cast<const char *>(plain->data()), static_cast<qint64>(plain->size()),
                                leg.engineAddress, leg.enginePort);
    }
}
