#pragma once

#include "datagram_seal.h"
#include "media_relay.h"

#include <memory>
#include <vector>

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

// A loopback relay inside the engine: the SIP stack sends its plain datagrams to the relay's local port,
// and the relay sends them sealed to the encryption server; sealed answers are opened and handed back.
// Datagrams that do not open are dropped.
class SealedRelay final : public QObject {
    Q_OBJECT

public:
    SealedRelay(const DatagramSeal &seal, QHostAddress server, quint16 serverPort, QObject *parent = nullptr);

    // The local port the SIP stack sends to; 0 when the relay could not bind.
    quint16 localPort() const;

    // The relay stands in the route set of every dialog in place of the proxy behind the encryption server,
    // so that requests inside a dialog take the same sealed way as the first one.
    QByteArray towardsEngine(const QByteArray &message);
    QByteArray towardsServer(const QByteArray &message) const;
    // Points the audio of an incoming session description at a local media relay.
    QByteArray relayMedia(const QByteArray &message);

private:
    void fromEngine();
    void fromServer();

    const DatagramSeal &m_seal;
    QHostAddress m_server;
    quint16 m_serverPort;
    QUdpSocket m_local;
    QUdpSocket m_remote;
    QHostAddress m_engineAddress;
    quint16 m_enginePort = 0;
    QByteArray m_proxyRoute;
    // One media relay per media address the far side announced, reused when it is announced again.
    std::vector<std::unique_ptr<MediaRelay>> m_media;
};
