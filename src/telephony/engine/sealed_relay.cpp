/*
 * Relays SIP between a local stack on loopback and one encryption server over two UDP sockets,
 * driven by Qt readyRead signals. Plain datagrams from the stack pass through towardsServer and
 * are sealed by the shared DatagramSeal before going to the server. Datagrams from the server are
 * opened, passed through towardsEngine and relayMedia, and sent to the address the stack last
 * used. towardsEngine records the proxy's Record-Route URI, which towardsServer later puts back.
 * relayMedia keeps one MediaRelay per announced audio address.
 */
#include "sealed_relay.h"

#include <QNetworkDatagram>
#include <QRegularExpression>

// The seal is held by reference, so it must outlive the relay.
SealedRelay::SealedRelay(const DatagramSeal &seal, QHostAddress server, quint16 serverPort, QObject *parent)
    : QObject(parent)
    , m_seal(seal)
    , m_server(std::move(server))
    , m_serverPort(serverPort)
{
    // Port 0 lets the system pick a free port, which localPort() reports.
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
    // Multiline mode with ^ makes only the first line starting with Record-Route: count. The three
    // groups let group 2, the URI inside the angle brackets, be replaced alone.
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

QByteArray SealedRelay::relayMedia(const QByteArray &message)
{
    // Without a blank line there is no body, so there is nothing to rewrite.
    const qsizetype split = message.indexOf("\r\n\r\n");
    if (split < 0)
        return message;
    QByteArray head = message.left(split + 4);
    QByteArray body = message.mid(split + 4);
    static const QRegularExpression connection(QStringLiteral("^c=IN IP4 (\\S+)\\r?$"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression audio(QStringLiteral("^m=audio (\\d+) "), QRegularExpression::MultilineOption);
    const QString text = QString::fromLatin1(body);
    const QRegularExpressionMatch address = connection.match(text);
    const QRegularExpressionMatch port = audio.match(text);
    // Both the connection address and an audio port are needed to pick a relay; without them the
    // message passes unchanged.
    if (!address.hasMatch() || !port.hasMatch())
        return message;
    const QHostAddress remote(address.captured(1));
    const auto remotePort = static_cast<quint16>(port.captured(1).toUInt());
    MediaRelay *relay = nullptr;
    // A relay is reused when the far side announces the same address and RTP port again, so
    // repeated offers in a dialog do not open new ports.
    for (const auto &existing : m_media) {
        if (existing->remoteAddress() == remote && existing->remoteRtpPort() == remotePort)
            relay = existing.get();
    }
    if (!relay) {
        m_media.push_back(std::make_unique<MediaRelay>(m_seal, remote, remotePort));
        relay = m_media.back().get();
    }
    // A relay reporting port 0 has nothing to point at, so the description is left as the far side
    // wrote it.
    if (relay->rtpPort() == 0)
        return message;
    QString rewritten = text;
    // The pattern consumed the line's carriage return, so the replacement puts it back.
    rewritten.replace(connection, QStringLiteral("c=IN IP4 127.0.0.1\r"));
    rewritten.replace(audio, QStringLiteral("m=audio %1 ").arg(relay->rtpPort()));
    static const QRegularExpression rtcp(QStringLiteral("^a=rtcp:\\d+.*$"), QRegularExpression::MultilineOption);
    // Dropping the a=rtcp lines leaves the stack to use the port after the rewritten RTP port for
    // RTCP, instead of the far side's announced one.
    rewritten.remove(rtcp);
    rewritten.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
    body = rewritten.toLatin1();
    static const QRegularExpression length(QStringLiteral("^(Content-Length|l):\\s*\\d+"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::MultilineOption);
    // The rewritten body changes size, so the length header, full or compact, is set to the new
    // count. A 231-byte body gives Content-Length: 231.
    head = QString::fromLatin1(head).replace(length, QStringLiteral("Content-Length: %1").arg(body.size())).toLatin1();
    return head + body;
}

QByteArray SealedRelay::towardsServer(const QByteArray &message) const
{
    if (m_proxyRoute.isEmpty())
        return message;
    QByteArray result = message;
    // Every occurrence of the relay's own route is swapped back, in requests and answers alike.
    result.replace(QStringLiteral("sip:127.0.0.1:%1;lr").arg(m_local.localPort()).toLatin1(), m_proxyRoute);
    return result;
}

void SealedRelay::fromEngine()
{
    while (m_local.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_local.receiveDatagram();
        // Recorded for each datagram, so answers follow whichever port the stack used last.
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
        // Only the configured server is heard. Nothing is forwarded before the stack has sent
        // once, because there is no address for it yet.
        if (datagram.senderAddress().toIPv4Address() != m_server.toIPv4Address() ||
            datagram.senderPort() != m_serverPort || m_enginePort == 0)
            continue;
        const QByteArray sealed = datagram.data();
        const auto plain = m_seal.open(reinterpret_cast<const std::uint8_t *>(sealed.constData()),
                                       static_cast<std::size_t>(sealed.size()));
        if (!plain)
            continue;
        // Record-Route is rewritten before the description, and the result goes to the stack as
        // one datagram.
        const QByteArray message = relayMedia(towardsEngine(
            QByteArray(reinterpret_cast<const char *>(plain->data()), static_cast<qsizetype>(plain->size()))));
        m_local.writeDatagram(message, m_engineAddress, m_enginePort);
    }
}
