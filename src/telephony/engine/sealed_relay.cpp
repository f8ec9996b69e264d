#include "sealed_relay.h"

#include <QNetworkDatagram>

SealedRelay::SealedRelay(const DatagramSeal &seal, QHostAddress server, quint16 serverPort, QObject *parent)
    : QObject(parent)
    , m_seal(seal)
    , m_server(std::move(server))
    , m_serverPort(serverPort)
{
    m_local.bind(QHostAddress::LocalHost, 0);
    m_remote.bind(QHostAddress::AnyIPv4, 0);
    connect(&m_local, &QUdpSocket::readyRead, this, &SealedRelay::fromEngine);
    connect(&m_remote, &QUdpSocket::readyRead, this, &SealedRelay::fromServer);
}

quint16 SealedRelay::localPort() const
{
    return m_local.localPort();
}

void SealedRelay::fromEngine()
{
    while (m_local.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_local.receiveDatagram();
        m_engineAddress = datagram.senderAddress();
        m_enginePort = static_cast<quint16>(datagram.senderPort());
        const QByteArray plain = datagram.data();
        const auto sealed = m_seal.seal(reinterpret_cast<const std::uint8_t *>(plain.constData()),
                                        static_cast<std::size_t>(plain.size()));
        m_remote.writeDatagram(reinterpret_cast<const char *>(sealed.data()), static_cast<qint64>(sealed.size()),
                               m_server, m_serverPort);
    }
}

void SealedRelay::fromServer()
{
    while (m_remote.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_remote.receiveDatagram();
        if (datagram.senderAddress().toIPv4Address() != m_server.toIPv4Address() ||
            datagram.senderPort() != m_serverPort || m_enginePort == 0)
            continue;
        const QByteArray sealed = datagram.data();
        const auto plain = m_seal.open(reinterpret_cast<const std::uint8_t *>(sealed.constData()),
                                       static_cast<std::size_t>(sealed.size()));
        if (!plain)
            continue;
        m_local.writeDatagram(reinterpret_cast<const char *>(plain->data()), static_cast<qint64>(plain->size()),
                              m_engineAddress, m_enginePort);
    }
}
