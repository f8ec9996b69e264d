/*
 * Exercises SipRelay, which carries a local SIP stack's UDP datagrams to an encryption server
 * sealed under a SealSession and opens the server's sealed datagrams for the stack. RelayBench
 * binds the stack's socket, a FakeEncryptionServer and the relay on loopback. Tests write a
 * datagram, wait briefly so it is delivered, then call pump so the relay handles it before the
 * other side reads. FakeEncryptionServer answers the relay's hellos and keep-alive pings inside
 * take and returns only the other opened payloads. Further slots cover dialog header rewriting,
 * filtering by source, restart and closed-port detection, SDP that cannot be sealed, and masking
 * of authorization headers in traces.
 */
#include "support/seal_keys.h"
#include "support/test_home.h"
#include "telephony/engine/media_offer.h"
#include "telephony/engine/sip_relay.h"
#include "telephony/engine/trace_mask.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QUdpSocket>

namespace {

const RootKey Root = TestRoot();

// setServer takes a sockaddr_in, so address and port are put in network byte order here.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The pointer stays valid only while the QByteArray lives.
const std::uint8_t *data(const QByteArray &bytes)
{
    return reinterpret_cast<const std::uint8_t *>(bytes.constData());
}

// The encryption server as the relay sees it: it answers hellos with a session, pongs the pings, and opens the
// rest.
struct FakeEncryptionServer {
    QUdpSocket socket;
    // Held by pointer so restart can replace it with an answerer that knows none of the earlier
    // sessions.
    std::unique_ptr<HelloAnswerer> answerer = std::make_unique<HelloAnswerer>(Root, TestServerKeys());
    // The session of the latest answered hello; sendSealed and the opening in take use it.
    std::shared_ptr<SealSession> session;
    // Taken from the hello's sender port, and 0 until the first hello arrives.
    quint16 relayPort = 0;
    // Lets tests see how many handshakes the relay has started.
    int hellos = 0;
    // Cleared to leave the relay's pings unanswered.
    bool answersPings = true;

    // Port 0 lets the system pick a free port; stream() reuses that port as the stream number, so
    // the relay must seal to the server under the same number.
    FakeEncryptionServer() { socket.bind(QHostAddress::LocalHost, 0); }
    std::uint16_t stream() const { return socket.localPort(); }

    QByteArray sealed(const QByteArray &plain, SealSession &under) const
    {
        const auto out = under.seal(stream(), data(plain), std::size_t(plain.size()));
        return QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    }
    void send(const QByteArray &datagram) { socket.writeDatagram(datagram, QHostAddress::LocalHost, relayPort); }
    // Needs session set, so a hello must have been answered first.
    void sendSealed(const QByteArray &plain) { send(sealed(plain, *session)); }

    // What the relay sent, opened, without its hellos and pings (which are answered here).
    QList<QByteArray> take(int waitMs = 50)
    {
        QList<QByteArray> result;
        // Waits only for the first datagram; the loop then drains whatever is queued.
        socket.waitForReadyRead(waitMs);
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = socket.receiveDatagram();
            const QByteArray bytes = datagram.data();
            // Any datagram that answers as a hello replaces the session and relay port, so a fresh
            // handshake moves the server onto the new session.
            if (auto answered = answerer->answer(data(bytes), std::size_t(bytes.size()))) {
                ++hellos;
                session = answered->session;
                relayPort = quint16(datagram.senderPort());
                send(QByteArray(reinterpret_cast<const char *>(answered->answer.data()),
                                qsizetype(answered->answer.size())));
                continue;
            }
            // Datagrams that do not open (no session yet, replays, other keys, plain text) are
            // dropped without a trace.
            const auto plain = session ? session->open(stream(), data(bytes), std::size_t(bytes.size())) : std::nullopt;
            if (!plain)
                continue;
            const QByteArray text(reinterpret_cast<const char *>(plain->data()), qsizetype(plain->size()));
            // A sealed "\r\n\r\n" is the relay's ping and "\r\n" the pong; neither reaches the
            // result.
            if (text == "\r\n\r\n") {
                if (answersPings)
                    sendSealed("\r\n");
                continue;
            }
            result << text;
        }
        return result;
    }
    // A new run: every session is forgotten.
    void restart()
    {
        // After this, datagrams the relay seals under its old session no longer open, so its pings
        // go unanswered.
        answerer = std::make_unique<HelloAnswerer>(Root, TestServerKeys());
        session.reset();
    }
};

// The stack's socket, the encryption server's and the relay between them, on loopback; the handshake is made
// unless the bench is told to leave it.
struct RelayBench {
    QUdpSocket engine;
    FakeEncryptionServer server;
    SipRelay relay;

    // With handshake, take answers the hello the relay has already sent, the wait lets the answer
    // arrive, and pump lets the relay take it.
    explicit RelayBench(bool handshake = true)
    {
        engine.bind(QHostAddress::LocalHost, 0);
        relay.attachEngine(engine.localPort());
        relay.setServer(Root, loopback(server.socket.localPort()));
        if (handshake) {
            server.take();
            QTest::qWait(20);
            relay.pump();
        }
    }
    // Pump first so the relay forwards what the stack wrote before the server reads.
    QList<QByteArray> atServer()
    {
        relay.pump();
        return server.take();
    }
    QList<QByteArray> atEngine()
    {
        // Gives the server's datagram time to reach the relay before pump forwards it.
        QTest::qWait(20);
        relay.pump();
        QList<QByteArray> result;
        engine.waitForReadyRead(50);
        while (engine.hasPendingDatagrams())
            result << engine.receiveDatagram().data();
        return result;
    }
    // Where the server's datagrams come from: the relay's sealed socket.
    quint16 relayServerSide() const { return server.relayPort; }
};

// Record-Route and the top Via name the far side at 45060; the second Via is the caller's and must
// come through unchanged.
const QByteArray Invite = "INVITE sip:1001@127.0.0.1:52100 SIP/2.0\r\n"
                          "Record-Route: <sip:127.0.0.1:45060;lr>\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar\r\n"
                          "Via: SIP/2.0/UDP 127.0.0.7:45074;rport=45074;received=127.0.0.7;branch=z9hG4bKcaller\r\n"
                          "Call-ID: call-1\r\n"
                          "CSeq: 2 INVITE\r\n"
                          "Content-Type: application/sdp\r\n"
                          "Content-Length: 0\r\n\r\n";

// Sets Content-Length to the body's size and appends the body; needs the message to contain
// "Content-Length: 0".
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
        // Sealed under the session the relay agreed, so the relay opens it and hands the plain
        // text to the stack.
        const QByteArray sealed = bench.server.sealed(answer, *bench.server.session);
        bench.server.send(sealed);
        QCOMPARE(bench.atEngine(), QList<QByteArray>{answer});
        // The same datagram again is a replay.
        bench.server.send(sealed);
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
    }

    // What the stack sends before the handshake is answered waits for it, and then goes sealed.
    void holdsTheStackUntilTheHandshake()
    {
        RelayBench bench(false);
        const QByteArray request = "REGISTER sip:127.0.0.1:45060 SIP/2.0\r\nCall-ID: early\r\n\r\n";
        bench.engine.writeDatagram(request, QHostAddress::LocalHost, bench.relay.localPort());
        QTest::qWait(20);
        bench.relay.pump();
        QTest::qWait(20);
        bench.relay.pump();
        // No hello has been read yet, so none answered; take then finds the hello but no request,
        // so the request was held, not sent.
        QCOMPARE(bench.server.hellos, 0);
        QCOMPARE(bench.server.take(), QList<QByteArray>());
        QCOMPARE(bench.server.hellos, 1);
        // Once the answer is in, pump sends the held request sealed.
        QCOMPARE(bench.atServer(), QList<QByteArray>{request});
    }

    // The relay stands in the route set and in the top Via of the far side's requests, and gives the server
    // back what it wrote.
    void standsInTheDialogsPath()
    {
        RelayBench bench;
        bench.server.sendSealed(Invite);
        const QList<QByteArray> atEngine = bench.atEngine();
        QCOMPARE(atEngine.size(), 1);
        // The relay's own loose-routing address, as it puts it into Record-Route.
        const QByteArray own = "sip:127.0.0.1:" + QByteArray::number(bench.relay.localPort()) + ";lr";
        QVERIFY(atEngine[0].contains("Record-Route: <" + own + ">\r\n"));
        // The top Via gets received and rport naming the relay's port, so the stack's answer goes
        // back to the relay.
        const QByteArray topVia = "Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar;received=127.0.0.1;rport=" +
                                  QByteArray::number(bench.relay.localPort()) + "\r\n";
        QVERIFY2(atEngine[0].contains(topVia), atEngine[0].constData());
        // The second Via is the caller's, untouched.
        QVERIFY(atEngine[0].contains("rport=45074;received=127.0.0.7;branch=z9hG4bKcaller"));

        // Turning the INVITE into a response keeps the rewritten headers; the relay must restore
        // the server's Via and Record-Route on the way out.
        QByteArray answer = atEngine[0];
        answer.replace("INVITE sip:1001@127.0.0.1:52100 SIP/2.0", "SIP/2.0 200 OK");
        bench.engine.writeDatagram(answer, QHostAddress::LocalHost, bench.relay.localPort());
        QTest::qWait(20);
        const QList<QByteArray> atServer = bench.atServer();
        QCOMPARE(atServer.size(), 1);
        QVERIFY(atServer[0].contains("Via: SIP/2.0/UDP 127.0.0.1:45060;branch=z9hG4bKfar\r\n"));
        QVERIFY(atServer[0].contains("Record-Route: <sip:127.0.0.1:45060;lr>"));

        // The Route naming the relay must reach the server rewritten back to the 45060 entry.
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
        // A plain INVITE from a stranger to the stack side, and a properly sealed one from a
        // stranger to the server side, must both be dropped for their source.
        stranger.writeDatagram(QByteArray("INVITE sip:9000@x SIP/2.0\r\n\r\n"), QHostAddress::LocalHost,
                               bench.relay.localPort());
        stranger.writeDatagram(bench.server.sealed(Invite, *bench.server.session), QHostAddress::LocalHost, serverSide);
        QTest::qWait(20);
        QCOMPARE(bench.atServer(), QList<QByteArray>());
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
        QVERIFY(!stranger.waitForReadyRead(100));
        // The server's datagrams that do not open (the session's id under other keys, or plain) go nowhere
        // either.
        SealSession forged(bench.server.session->id(), SealSide::Server, SealKey{1}, SealKey{2});
        bench.server.send(bench.server.sealed(Invite, forged));
        bench.server.send(Invite);
        QCOMPARE(bench.atEngine(), QList<QByteArray>());
    }

    // A ping left unanswered brings a new handshake: answered by the same run, the path goes on; by another run
    // (which forgot the session), the relay reports the restart.
    void noticesARestartAndAClosedPort()
    {
        RelayBench bench;
        // Times are passed to pump so the keep-alive schedule is stepped without real waiting.
        const auto start = SipRelay::Clock::now();
        bench.server.answersPings = false;
        bench.relay.pump(start + SipRelay::KeepAliveInterval);
        QCOMPARE(bench.server.take(), QList<QByteArray>());
        // After PongWait with no pong the relay sends a new hello, which take answers; the bench's
        // handshake was the first of the two.
        bench.relay.pump(start + SipRelay::KeepAliveInterval + SipRelay::PongWait);
        QCOMPARE(bench.server.take(), QList<QByteArray>());
        QCOMPARE(bench.server.hellos, 2);
        QTest::qWait(20);
        // Pump takes the answer; the same run knew the session, so no restart is reported.
        bench.relay.pump();
        QVERIFY(!bench.relay.takeServerRestarted());

        bench.server.restart();
        bench.relay.pump(start + SipRelay::KeepAliveInterval * 2);
        QCOMPARE(bench.server.take(), QList<QByteArray>());
        bench.relay.pump(start + SipRelay::KeepAliveInterval * 2 + SipRelay::PongWait);
        QCOMPARE(bench.server.take(), QList<QByteArray>());
        QCOMPARE(bench.server.hellos, 3);
        QTest::qWait(20);
        bench.relay.pump();
        // The restart is reported once; the second call finds it cleared.
        QVERIFY(bench.relay.takeServerRestarted());
        QVERIFY(!bench.relay.takeServerRestarted());
        // The stack's datagrams take the new session.
        bench.engine.writeDatagram(QByteArray("OPTIONS sip:x SIP/2.0\r\n\r\n"), QHostAddress::LocalHost,
                                   bench.relay.localPort());
        QTest::qWait(20);
        QCOMPARE(bench.atServer(), QList<QByteArray>{"OPTIONS sip:x SIP/2.0\r\n\r\n"});

        // The server goes away: its port is closed.
        QVERIFY(!bench.relay.refused());
        // With the server's socket closed, the relay's next ping meets a closed port and refused
        // turns true, with no restart reported.
        bench.server.socket.close();
        bench.relay.pump(start + SipRelay::KeepAliveInterval * 4);
        QTest::qWait(20);
        bench.relay.pump();
        QVERIFY(bench.relay.refused());
        QVERIFY(!bench.relay.takeServerRestarted());
    }

    void notesCallsWhoseMediaCannotBeSealed()
    {
        RelayBench bench;
        // An IPv6 connection line cannot be sealed; the INVITE still reaches the stack and its
        // Call-ID is noted.
        const QByteArray ipv6 = "v=0\r\nc=IN IP6 ::1\r\nm=audio 4000 RTP/AVP 0\r\n";
        bench.server.sendSealed(withBody(Invite, ipv6));
        QCOMPARE(bench.atEngine().size(), 1);
        const auto refused = bench.relay.takeUnsealableCalls();
        QCOMPARE(refused.size(), std::size_t(1));
        QCOMPARE(refused.begin()->first, std::string("call-1"));
        // takeUnsealableCalls empties the record it returns.
        QVERIFY(bench.relay.takeUnsealableCalls().empty());
    }

    void unsealableMedia_data()
    {
        // An empty reason means the media can be sealed; the connection line may sit at session
        // level or under the audio line, and an audio-level line overrides the session one.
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
        // Audio on port 0 counts as no audio line.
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
        // Header names differ in case and spacing; only a line starting with the header name is
        // masked, so the X-Note value keeps its text.
        const std::string message = "REGISTER sip:127.0.0.1 SIP/2.0\r\n"
                                    "Authorization:  Digest realm=\"127.0.0.1\", response=\"aebf8ec5\"\r\n"
                                    "proxy-authorization: Digest response=\"77aa\"\r\n"
                                    "X-Note: Authorization: stays\r\n\r\n";
        const std::string masked = MaskedTrace(message);
        QVERIFY(masked.find("aebf8ec5") == std::string::npos && masked.find("77aa") == std::string::npos);
        // Everything after the colon, extra space included, becomes five asterisks.
        QVERIFY(masked.find("Authorization: *****\r\n") != std::string::npos);
        QVERIFY(masked.find("proxy-authorization: *****\r\n") != std::string::npos);
        QVERIFY(masked.find("X-Note: Authorization: stays") != std::string::npos);
        // Text without header lines comes back unchanged.
        QCOMPARE(MaskedTrace("no headers here"), std::string("no headers here"));
    }
};

QV_TEST_MAIN(TestSipRelay)
#include "tst_sip_relay.moc"
