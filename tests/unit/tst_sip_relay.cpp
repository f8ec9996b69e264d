#include "support/test_home.h"
#include "telephony/engine/media_offer.h"
#include "telephony/engine/sip_relay.h"
#include "telephony/engine/trace_mask.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace {

const DatagramSeal Keys("5829301746381920", "qv-local-handshake-key1");

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

QByteArray sealed(const QByteArray &plain, const DatagramSeal &keys = Keys)
{
    const auto out = keys.seal(reinterpret_cast<const std::uint8_t *>(plain.constData()), std::size_t(plain.size()));
    return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
}

QByteArray opened(const QByteArray &datagram)
{
    const auto out =
        Keys.open(reinterpret_cast<const std::uint8_t *>(datagram.constData()), std::size_t(datagram.size()));
    return out ? QByteArray(reinterpret_cast<const char *>(out->data()), qsizetype(out->size())) : QByteArray();
}

// The stack's socket, the encryption server's and the relay between them, on loopback.
struct RelayBench {
    QUdpSocket engine;
    QUdpSocket server;
    SipRelay relay;

    RelayBench()
    {
        engine.bind(QHostAddress::LocalHost, 0);
        server.bind(QHostAddress::LocalHost, 0);
        relay.attachEngine(engine.localPort());
        relay.setServer(std::make_shared<const DatagramSeal>(Keys), loopback(server.localPort()));
    }
    // Every datagram the socket got after the relay moved what waited, without the keep-alives.
    static QList<QByteArray> received(QUdpSocket &socket, bool open)
    {
        QList<QByteArray> result;
        socket.waitForReadyRead(50);
        while (socket.hasPendingDatagrams()) {
            const QByteArray data = socket.receiveDatagram().data();
            const QByteArray plain = open ? opened(data) : data;
            if (plain != "\r\n\r\n")
                result << plain;
        }
        return result;
    }
    QList<QByteArray> atServer()
    {
        relay.pump();
        return received(server, true);
    }
    QList<QByteArray> atEngine()
    {
        QTest::qWait(20);
        relay.pump();
        return received(engine, false);
    }
    // Where the server's datagrams come from: the relay's sealed socket.
    quint16 relayServerSide()
    {
        engine.writeDatagram(QByteArray("OPTIONS sip:x SIP/2.0\r\n\r\n"), QHostAddress::LocalHost, relay.localPort());
        QTest::qWait(20);
        relay.pump();
        server.waitForReadyRead(50);
        quint16 port = 0;
        while (server.hasPendingDatagrams())
            port = quint16(server.receiveDatagram().senderPort());
        return port;
    }
};

const QByteArray Invite = "INVITE sip:1001@127.0.0.1:52100 SIP/2.0\r\n"
                          "Record-Route: <sip:127.0.0.1:45060;lr>\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.7:45074;rport=45074;received=127.0.0.7;branch=z9hG4bKcaller\r\n"
                          "Call-ID: call-1\r\n"
                          "CSeq: 2 INVITE\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: 0\r\n\r\n";

QByteArray withBody(QByteArray message, const QByteArray &sdp)
{
    return message.replace("Content-Length: 0", "Content-Length: " + QByteArray::number(sdp.size())) + sdp;
}

} // namespace

class TestSipRelay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The sockets here are all on loopback: asking the system for a proxy would only start a thread of Qt's.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void carriesTheStackSealedBothWays()
    {
        RelayBench bench;
        const QByteArray request = "REGISTER sip:127.0.0.1:45060 SIP/2.0\r\nCall-ID: r\r\n\r\n";
        bench.engine.writeDatagram(request, QHostAddress::LocalHost, bench.relay.localPort());
        QTest::qWait(20);
        QCOMPARE(bench.atServer(), QList<QByteArray>{request});

        const QByteArray answer = "SIP/2.0 200 OK\r\nCall-ID: r\r\n\r\n";
        bench.server.writeDatagram(sealed(answer), QHostAddress::LocalHost, bench.relayServerSide());
        QCOMPARE(bench.atEngine(), QList<QByteArray>{answer});
    }

    // The relay stands in the route set and in the top Via of the far side's requests, and gives the server
    // back what it wrote.
    void standsInTheDialogsPath()
    {
        RelayBench bench;
        const quint16 serverSide = bench.relayServerSide();
        bench.server.writeDatagram(sealed(Invite), QHostAddress::LocalHost, serverSide);
        const QList<QByteArray> atEngine = bench.atEngine();
        QCOMPARE(atEngine.size(), 1);
        const QByteArray own = "sip:127.0.0.1:" + QByteArray::number(bench.relay.localPort()) + ";lr";
        QVERIFY(atEngine[0].contains("Record-Route: <" + own + ">\r\n"));
        const QByteArray topVia = "Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar;received=127.0.0.1;rport=" +
                                  QByteArray::number(bench.relay.localPort()) + "\r\n";
        QVERIFY2(atEngine[0].contains(topVia), atEngine[0].constData());
        // The second Via is the caller's, untouched.
        QVERIFY(atEngine[0].contains("rport=45074;received=127.0.0.7;branch=z9hG4bKcaller"));

        QByteArray answer = atEngine[0];
        answer.replace("INVITE sip:1001@127.0.0.1:52100 SIP/2.0", "SIP/2.0 200 OK");
        bench.engine.writeDatagram(answer, QHostAddress::LocalHost, bench.relay.localPort());
        QTest::qWait(20);
        const QList<QByteArray> atServer = bench.atServer();
        QCOMPARE(atServer.size(), 1);
        QVERIFY(atServer[0].contains("Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar\r\n"));
        QVERIFY(atServer[0].contains("Record-Route: <sip:127.0.0.1:45060;lr>"));

        const QByteArray bye = "BYE sip:1002@127.0.0.7 SIP/2.0\r\nRoute: <" + own + ">\r\n\r\n";
        bench.engine.writeDatagram(bye, QHostAddress::LocalHost, bench.relay.localPort());
        QTest::qWait(20);
        QCOMPARE(bench.atServer(),
                 QList<QByteArray>{"BYE sip:1002@127.0.0.7 SIP/2.0\r\nRoute: <sip:127.0.0.1:45060;lr>\r\n\r\n"});
    }

    // Nobody but the stack speaks through the relay, and nobody but the server to the stack.
    void hearsOnlyItsOwnPeers()
    {
        RelayBench bench;
        const quint16 serverSide = bench.relayServerSide();
        QUdpSocket stranger;
        stranger.bind(QHostAddress::LocalHost, 0);
        stranger.writeDatagram(QByteArray("INVITE sip:9000@x SIP/2.0\r\n\r\n"), QHostAddress::LocalHost,
                               bench.relay.localPort());
        stranger.writeDatagram(sealed(Invite), QHostAddress::LocalHost, serverSide);
        QTest::qWait(20);
        QCOMPARE(bench.atServer(), QList<QByteArray>());
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
        QVERIFY(!stranger.waitForReadyRead(100));
        // The server's datagrams that do not open (another key, or plain) go nowhere either.
        bench.server.writeDatagram(sealed(Invite, DatagramSeal("9999999999999999", "qv-local-handshake-key1")),
                                   QHostAddress::LocalHost, serverSide);
        bench.server.writeDatagram(Invite, QHostAddress::LocalHost, serverSide);
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
    }

    void noticesAClosedPortAndARestart()
    {
        RelayBench bench;
        QVERIFY(!bench.relay.refused());
        const quint16 serverSide = bench.relayServerSide();
        bench.server.writeDatagram(sealed("\r\nrun-1"), QHostAddress::LocalHost, serverSide);
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
        QVERIFY(!bench.relay.takeServerRestarted());
        bench.server.writeDatagram(sealed("\r\nrun-2"), QHostAddress::LocalHost, serverSide);
        bench.atEngine();
        QVERIFY(bench.relay.takeServerRestarted());
        QVERIFY(!bench.relay.takeServerRestarted());

        // The server goes away: its port is closed. When it answers again, it has restarted.
        bench.server.close();
        bench.relay.pump(SipRelay::Clock::now() + SipRelay::KeepAliveInterval * 2);
        QTest::qWait(20);
        bench.relay.pump();
        QVERIFY(bench.relay.refused());
        QVERIFY(!bench.relay.takeServerRestarted());
    }

    void notesCallsWhoseMediaCannotBeSealed()
    {
        RelayBench bench;
        const quint16 serverSide = bench.relayServerSide();
        const QByteArray ipv6 = "v=0\r\nc=IN IP6 ::1\r\nm=audio 4000 RTP/AVP 0\r\n";
        bench.server.writeDatagram(sealed(withBody(Invite, ipv6)), QHostAddress::LocalHost, serverSide);
        QCOMPARE(bench.atEngine().size(), 1);
        const auto refused = bench.relay.takeUnsealableCalls();
        QCOMPARE(refused.size(), std::size_t(1));
        QCOMPARE(refused.begin()->first, std::string("call-1"));
        QVERIFY(bench.relay.takeUnsealableCalls().empty());
    }

    void unsealableMedia_data()
    {
        QTest::addColumn<QByteArray>("sdp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("audio on IPv4") << QByteArray("v=0\r\nc=IN IP4 127.0.0.3\r\nm=audio 41000 RTP/AVP 0 101\r\n")
                                       << QString();
        QTest::newRow("connection at the audio")
            << QByteArray("v=0\r\nm=audio 41000 RTP/AVP 0\r\nc=IN IP4 127.0.0.3\r\n") << QString();
        QTest::newRow("IPv6 session line") << QByteArray("v=0\r\nc=IN IP6 ::1\r\nm=audio 41000 RTP/AVP 0\r\n")
                                           << QStringLiteral("the audio has no IPv4 connection line");
        QTest::newRow("IPv6 audio line")
            << QByteArray("v=0\r\nc=IN IP4 127.0.0.3\r\nm=audio 41000 RTP/AVP 0\r\nc=IN IP6 ::1\r\n")
            << QStringLiteral("the audio connection line is not IPv4: IN IP6 ::1");
        QTest::newRow("no audio") << QByteArray("v=0\r\nc=IN IP4 127.0.0.3\r\nm=video 41000 RTP/AVP 96\r\n")
                                  << QStringLiteral("no audio line");
        QTest::newRow("declined audio") << QByteArray("v=0\r\nc=IN IP4 127.0.0.3\r\nm=audio 0 RTP/AVP 0\r\n")
                                        << QStringLiteral("no audio line");
    }
    void unsealableMedia()
    {
        QFETCH(QByteArray, sdp);
        QFETCH(QString, reason);
        QCOMPARE(QString::fromStdString(UnsealableMedia(sdp.toStdString())), reason);
    }

    void traceMasksAuthorization()
    {
        const std::string message = "REGISTER sip:127.0.0.1 SIP/2.0\r\n"
                                    "Authorization:  Digest realm=\"127.0.0.1\", response=\"aebf8ec5\"\r\n"
                                    "proxy-authorization: Digest response=\"77aa\"\r\n"
                                    "X-Note: Authorization: stays\r\n\r\n";
        const std::string masked = MaskedTrace(message);
        QVERIFY(masked.find("aebf8ec5") == std::string::npos && masked.find("77aa") == std::string::npos);
        QVERIFY(masked.find("Authorization: *****\r\n") != std::string::npos);
        QVERIFY(masked.find("proxy-authorization: *****\r\n") != std::string::npos);
        QVERIFY(masked.find("X-Note: Authorization: stays") != std::string::npos);
        QCOMPARE(MaskedTrace("no headers here"), std::string("no headers here"));
    }
};

QV_TEST_MAIN(TestSipRelay)
#include "tst_sip_relay.moc"
