#include "sealed_relay.h"

#include <QNetworkDatagram>
#include <QRegularExpression>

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

QByteArray SealedRelay::towardsEngine(const QByteArray &message)
{
    static const QRegularExpression recordRoute(QStringLiteral("^(Record-Route:\\s*<)([^>]*)(>)"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::MultilineOption);
    QString text = QString::fromLatin1(message);
    const QRegularExpressionMatch match = recordRoute.match(text);
    if (!match.hasMatch())
        return message;
    m_proxyRoute = match.captured(2).toLatin1();
    text.replace(match.capturedStart(2), match.capturedLength(2),
                 QStringLiteral("sip:127.0.0.1:%1;lr").arg(m_local.localPort()));
    return text.toLatin1();
}

QByteArray SealedRelay::towardsServer(const QByteArray &message) const
{
    if (m_proxyRoute.isEmpty())
        return message;
    QByteArray result = message;
    result.replace(QStringLiteral("sip:127.0.0.1:%1;lr").arg(m_local.localPort()).toLatin1(), m_proxyRoute);
    return result;
}

void SealedRelay::fromEngine()
{
    while (m_local.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_local.receiveDatagram();
        m_engineAddress = datagram.senderAddress();
        m_enginePort = static_cast<quint16>(datagram.senderPort());
        const QByteArray plain = towardsServer(datagram.data());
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
        const QByteArray message = towardsEngine(
            QByteArray(reinterpret_cast<const char *>(plain->data()), static_cast<qsizetype>(plain->size())));
        m_local.writeDatagram(message, m_engineAddress, m_enginePort);
    }
}
