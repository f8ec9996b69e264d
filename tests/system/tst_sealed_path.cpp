#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "core/deployment_config.h"
#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/rig_phone.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "telephony/engine/seal_handshake.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>

namespace {

// Every UDP port this process has bound, from its descriptors.
QList<quint16> ownUdpPorts()
{
    QList<quint16> ports;
    DIR *folder = opendir("/proc/self/fd");
    while (const dirent *entry = folder ? readdir(folder) : nullptr) {
        const int fd = atoi(entry->d_name);
        int type = 0;
        socklen_t typeSize = sizeof type;
        sockaddr_in bound{};
        socklen_t boundSize = sizeof bound;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_DGRAM &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &boundSize) == 0 && bound.sin_family == AF_INET)
            ports << ntohs(bound.sin_port);
    }
    if (folder)
        closedir(folder);
    return ports;
}

QString writeSpeech(const QString &path)
{
    std::vector<int16_t> samples;
    wav::appendSilence(samples, 500);
    for (double pitch : {330.0, 520.0, 410.0, 880.0, 260.0, 660.0, 470.0, 740.0, 390.0, 560.0}) {
        wav::appendTone(samples, pitch, pitch * 1.5, 300, 9000);
        wav::appendSilence(samples, 200);
    }
    wav::write(path.toStdString(), samples);
    return path;
}

// The longest run of one sample value away from silence.
int longestRunOfOneValue(const std::vector<int16_t> &samples)
{
    int longest = 0;
    int run = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        run = samples[i] == samples[i - 1] && std::abs(samples[i]) > 64 ? run + 1 : 0;
        longest = std::max(longest, run + 1);
    }
    return longest;
}

QString label(QWidget &window, const char *name)
{
    return window.findChild<QLabel *>(QLatin1String(name))->text();
}

void dial(QWidget &window, const QString &number)
{
    auto *box = window.findChild<QLineEdit *>(QStringLiteral("cmbPhoneNo"));
    box->clear();
    QTest::keyClicks(box, number);
    QTest::mouseClick(window.findChild<QWidget *>(QStringLiteral("Picture6")), Qt::LeftButton);
}

// The root of trust the deployment settings give every client of the local encryption servers.
std::optional<RootKey> deployedRoot()
{
    const DeploymentConfig deployment = DeploymentConfig::load();
    return RootKey::derive(deployment.DefaultEncryptionKey.toStdString(), deployment.HandshakeKey.toStdString(),
                           deployment.EncryptionServerKey.toStdString());
}

// A client of an encryption server: its socket and the session its handshake agreed.
struct SealedClient {
    QUdpSocket socket;
    std::shared_ptr<SealSession> session;

    // The hello and, when the server asks for a cookie, the hello again with it. From the address given, or
    // from 127.0.0.1.
    bool handshake(const RootKey &root, quint16 server, const QHostAddress &from = QHostAddress::LocalHost)
    {
        if (!socket.bind(from, 0))
            return false;
        ClientHello hello(root);
        for (int round = 0; round < 2; ++round) {
            socket.writeDatagram(reinterpret_cast<const char *>(hello.datagram().data()),
                                 qint64(hello.datagram().size()), QHostAddress::LocalHost, server);
            if (!socket.waitForReadyRead(2000))
                return false;
            const QByteArray answer = socket.receiveDatagram().data();
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(answer.constData());
            cookieAsked = cookieAsked || hello.takeCookie(bytes, std::size_t(answer.size()));
            const auto agreed = hello.accept(bytes, std::size_t(answer.size()));
            session = agreed ? agreed->session : nullptr;
            if (session)
                return true;
        }
        return false;
    }
    // Whether the server asked this client for a cookie.
    bool cookieAsked = false;
    // A keep-alive under the session; true when the server's pong came back.
    bool heard(quint16 server)
    {
        send("\r\n\r\n", server);
        return receive(server) == "\r\n";
    }
    // Sends the text sealed under a session (this client's own unless another is named), from this socket, to
    // the port at 127.0.0.1 or the address given.
    void send(const QByteArray &text, quint16 server, const std::shared_ptr<SealSession> &under = nullptr,
              const QHostAddress &to = QHostAddress::LocalHost)
    {
        const auto sealed =
            (under ? under : session)
                ->seal(server, reinterpret_cast<const std::uint8_t *>(text.constData()), std::size_t(text.size()));
        socket.writeDatagram(reinterpret_cast<const char *>(sealed.data()), qint64(sealed.size()), to, server);
    }
    // The next datagram that arrives, opened under this client's session; empty when none arrives or it does
    // not open.
    QByteArray receive(quint16 server, int waitMs = 2000)
    {
        if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(waitMs))
            return {};
        const QByteArray sealed = socket.receiveDatagram().data();
        const auto plain = session->open(server, reinterpret_cast<const std::uint8_t *>(sealed.constData()),
                                         std::size_t(sealed.size()));
        return plain ? QByteArray(reinterpret_cast<const char *>(plain->data()), qsizetype(plain->size()))
                     : QByteArray("(does not open)");
    }
};

} // namespace

// The sealed path belongs to its owner: what the engine and its relay listen on hears nobody else, media never
// leave unsealed, and no secret of the line reaches a file.
class TestSealedPath : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void strangersGetNothingAndChangeNothingDuringACall()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        QTemporaryDir audio;
        const QString spoken = writeSpeech(audio.filePath(QStringLiteral("spoken.wav")));
        const QString heard = audio.filePath(QStringLiteral("heard.wav"));
        AppOnRig f(provider, {{}, true, spoken, heard});
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        dial(w, QStringLiteral("9000"));
        QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Connected to: 9000"), 10000);

        // Another program on this machine sends to every port the softphone holds, every few milliseconds: SIP
        // that would ring a call in, RTP that would speak into this one, and noise.
        QUdpSocket stranger;
        QVERIFY(stranger.bind(QHostAddress::LocalHost, 0));
        const QList<quint16> ports = ownUdpPorts();
        QVERIFY2(ports.size() >= 4, qPrintable(QString::number(ports.size())));
        const QByteArray invite = "INVITE sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
                                  QByteArray::number(stranger.localPort()) +
                                  ";branch=z9hG4bKx\r\nFrom: \"Stranger\" <sip:6666@127.0.0.1>;tag=s\r\n"
                                  "To: <sip:1001@127.0.0.1>\r\nCall-ID: stranger\r\nCSeq: 1 INVITE\r\n"
                                  "Contact: <sip:6666@127.0.0.1>\r\nContent-Length: 0\r\n\r\n";
        // The RTP is a stream of its own (one source, sequence and time going on), as a stream the engine would
        // switch to if it were let in.
        QByteArray rtp(172, '\x55');
        rtp[0] = '\x80';
        rtp[1] = '\x00';
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        for (quint16 sequence = 0; clock.elapsed() < 4000; ++sequence) {
            qToBigEndian<quint16>(sequence, rtp.data() + 2);
            qToBigEndian<quint32>(sequence * 160u, rtp.data() + 4);
            for (const quint16 port : ports) {
                if (port == stranger.localPort())
                    continue;
                for (const QByteArray &datagram : {invite, rtp, QByteArray(64, '\x07')})
                    sent += stranger.writeDatagram(datagram, QHostAddress::LocalHost, port) > 0;
            }
            QTest::qWait(5);
        }
        qInfo("%d datagrams sent to %lld ports", sent, static_cast<long long>(ports.size()));
        QVERIFY(!stranger.hasPendingDatagrams());
        QCOMPARE(label(w, "lblmsg"), QStringLiteral("Connected to: 9000"));
        QVERIFY(!f.logText().contains(QStringLiteral(":ResponseDesc, intCode = 10000")));
        QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("Picture13")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Ready..."), 10000);

        // What came back through the echo is what was said, and nothing of the stranger's RTP: its payload is
        // one byte throughout, heard as a run of one sample value that speech never holds. (Checked first: a
        // stranger let in may also stop the echo.)
        const wav::Recording echoed = wav::read(heard.toStdString());
        const tone::Report came = tone::judge(echoed.samples, echoed.rate, 440, 0);
        const int run = longestRunOfOneValue(echoed.samples);
        qInfo("heard %zu samples at %d Hz, %.1f s loud, longest run of one value %d", echoed.samples.size(),
              echoed.rate, came.seconds, run);
        QVERIFY2(run < 16, qPrintable(QString::number(run)));
        QVERIFY2(came.seconds > 2, qPrintable(QString::number(came.seconds)));
    }

    // Another customer, with a session of its own at the same encryption server, sends loud audio sealed under
    // it to every media port of the server, from before a call between the subscriber and a plain phone is made
    // until well into it (so that the media relay would take it for the call's own, were it let through): nothing
    // of the call reaches it (through the media relay it used to overhear the phone), the phone hears the
    // subscriber and nothing of it, and the call goes on.
    void anotherCustomerSpeaksIntoNoCall()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        RigPhone phone(QStringLiteral("1002"), QStringLiteral("4321"), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(phone.registered(), 10000);
        QTemporaryDir audio;
        const QString spoken = writeSpeech(audio.filePath(QStringLiteral("spoken.wav")));
        AppOnRig f(provider, {{}, true, spoken, audio.filePath(QStringLiteral("heard.wav"))});
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));

        const auto root = deployedRoot();
        QVERIFY(root);
        SealedClient otherCustomer;
        QVERIFY(otherCustomer.handshake(*root, 45062));
        // A full-scale square wave in G.711 mu-law, as RTP, every 20 ms to each media port.
        QByteArray loud(172, '\x00');
        for (qsizetype i = 12; i < loud.size(); i += 2)
            loud[i] = '\x80';
        loud[0] = '\x80';
        quint16 sequence = 0;
        QTimer spray;
        connect(&spray, &QTimer::timeout, &spray, [&] {
            ++sequence;
            loud[2] = char(sequence >> 8);
            loud[3] = char(sequence);
            for (quint16 port = 41000; port < 41100; ++port)
                otherCustomer.send(loud, port, nullptr, QHostAddress(QStringLiteral("127.0.0.3")));
        });
        spray.start(20);

        Pelorin1 &w = f.app->window;
        dial(w, QStringLiteral("1002"));
        QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Connected to: 1002"), 10000);
        QTest::qWait(4000);
        spray.stop();
        QTest::qWait(1000);
        QCOMPARE(label(w, "lblmsg"), QStringLiteral("Connected to: 1002"));
        QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("Picture13")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Ready..."), 10000);

        // Nothing of the call reached the other customer.
        int overheard = 0;
        while (otherCustomer.socket.hasPendingDatagrams()) {
            otherCustomer.socket.receiveDatagram();
            ++overheard;
        }
        qInfo("overheard %d", overheard);
        QCOMPARE(overheard, 0);
        // The phone heard the subscriber's speech (at 9,000), never the other customer's full scale.
        QTRY_VERIFY_WITH_TIMEOUT(!phone.heard().empty(), 5000);
        int peak = 0;
        for (const int16_t sample : phone.heard())
            peak = std::max(peak, std::abs(int(sample)));
        qInfo("peak %d", peak);
        QVERIFY2(peak > 3000 && peak < 16000, qPrintable(QStringLiteral("peak %1").arg(peak)));
    }

    void noSecretReachesAFile()
    {
        const QString pin = QStringLiteral("739164825");
        LocalProvider provider(1);
        provider.setPin(QStringLiteral("1001"), pin);
        SipRig rig(provider.databasePath());
        QString apiHa1;
        {
            AppOnRig f(provider);
            QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
            f.logIn(QStringLiteral("1001"), pin);
            Pelorin1 &w = f.app->window;
            QVERIFY(w.isVisible());
            dial(w, QStringLiteral("9000"));
            QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(Screen{w}.callTimerAt("00:00:02"), 10000);
            QTest::mouseClick(w.findChild<QWidget *>(QStringLiteral("Picture13")), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(label(w, "lblmsg"), QStringLiteral("Ready..."), 10000);
            apiHa1 = f.app->state.Ha1;
            f.app->window.unloadAll();

            QFile trace(f.app->options.programFolder + QStringLiteral("/sip.log"));
            QVERIFY(trace.open(QIODevice::ReadOnly));
            const QByteArray traced = trace.readAll();
            QVERIFY(traced.contains("Authorization: *****"));

            const QByteArray sipHa1 =
                QCryptographicHash::hash(QByteArray("1001:127.0.0.1:") + pin.toLatin1(), QCryptographicHash::Md5)
                    .toHex();
            QStringList searched;
            for (const QString &root :
                 {f.dir.path(), qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_DATA_HOME"),
                  qEnvironmentVariable("XDG_CACHE_HOME")}) {
                QDirIterator files(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
                while (files.hasNext()) {
                    QFile file(files.next());
                    if (!file.open(QIODevice::ReadOnly))
                        continue;
                    searched << file.fileName();
                    const QByteArray content = file.readAll();
                    for (const QByteArray &secret : {pin.toLatin1(), sipHa1, apiHa1.toLatin1()})
                        QVERIFY2(secret.isEmpty() || !content.contains(secret),
                                 qPrintable(file.fileName() + QStringLiteral(" holds a secret")));
                }
            }
            QVERIFY2(searched.size() >= 3, qPrintable(searched.join(QLatin1Char(' '))));
            // The engine's own files stay in its folder.
            const QStringList strays =
                QDir(f.app->options.programFolder).entryList({QStringLiteral("engine?*")}, QDir::Files);
            QVERIFY2(strays.isEmpty(), qPrintable(strays.join(QLatin1Char(' '))));
        }
    }

    // What comes back belongs to the session, not to the address: a datagram under another session from the
    // same address takes nothing over, and a session whose datagrams come from a new port (a new network, a
    // NAT's new binding) gets its replies there, through the same path behind the server.
    void repliesFollowTheSessionNotTheAddress()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        QUdpSocket sipServer; // stands for the SIP server behind the encryption server
        QVERIFY(sipServer.bind(QHostAddress::LocalHost, 0));
        constexpr quint16 port = 45068;
        rig.startGateway(port, {QStringLiteral("--sip"), QStringLiteral("127.0.0.1:%1").arg(sipServer.localPort())});
        const auto root = deployedRoot();
        QVERIFY(root);
        SealedClient victim;
        SealedClient other;
        QVERIFY(victim.handshake(*root, port));
        QVERIFY(other.handshake(*root, port));
        const auto arrives = [&](const QByteArray &text) -> std::optional<QNetworkDatagram> {
            if (!sipServer.waitForReadyRead(2000))
                return std::nullopt;
            const QNetworkDatagram datagram = sipServer.receiveDatagram();
            return datagram.data() == text ? std::optional(datagram) : std::nullopt;
        };

        victim.send("REGISTER from the victim", port);
        const auto victimPath = arrives("REGISTER from the victim");
        QVERIFY(victimPath);
        // The other customer sends under their own session, with the victim's address as its source.
        victim.send("INVITE from the other", port, other.session);
        const auto otherPath = arrives("INVITE from the other");
        QVERIFY(otherPath);
        QVERIFY(otherPath->senderPort() != victimPath->senderPort());
        sipServer.writeDatagram("200 OK for the victim", victimPath->senderAddress(),
                                quint16(victimPath->senderPort()));
        QCOMPARE(victim.receive(port), QByteArray("200 OK for the victim"));

        // The victim's client moves to a new port: its next datagram moves its replies, and the path behind
        // the server stays the same (the SIP server and the media relay see nothing change).
        SealedClient moved;
        QVERIFY(moved.socket.bind(QHostAddress::LocalHost, 0));
        moved.session = victim.session;
        moved.send("re-INVITE after the move", port);
        const auto movedPath = arrives("re-INVITE after the move");
        QVERIFY(movedPath);
        QCOMPARE(movedPath->senderPort(), victimPath->senderPort());
        sipServer.writeDatagram("200 OK after the move", victimPath->senderAddress(),
                                quint16(victimPath->senderPort()));
        QCOMPARE(moved.receive(port), QByteArray("200 OK after the move"));
        QVERIFY(victim.receive(port, 300).isEmpty());
        QVERIFY(rig.extraGatewaysRun());
    }

    // The server's own answer to the handshake is never larger than what it answers, whatever the request
    // repeats: no amplification towards an address a request may claim. A plain handshake is answered.
    void theHandshakeAnswerAmplifiesNothing()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        constexpr quint16 port = 45068;
        rig.startGateway(port);
        const auto root = deployedRoot();
        QVERIFY(root);
        SealedClient client;
        QVERIFY(client.handshake(*root, port));
        const QByteArray head =
            "REGISTER sip:127.0.0.1:45068 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
            "From: <sip:1001@127.0.0.1>;tag=1\r\nCall-ID: amplify\r\nCSeq: 1 REGISTER\r\n";
        client.send(head + "To: <sip:1001@127.0.0.1>\r\nContact: <sip:1001@127.0.0.1:5060>\r\nExpires: 300\r\n"
                           "Max-Forwards: 70\r\nUser-Agent: Quorvane\r\nContent-Length: 0\r\n\r\n",
                    port);
        QVERIFY(client.receive(port).startsWith("SIP/2.0 200 OK\r\n"));
        QByteArray repeated = head;
        for (int i = 0; i < 1000; ++i)
            repeated += "t:\r\n";
        repeated += "\r\n";
        client.send(repeated, port);
        const QByteArray answer = client.receive(port);
        QVERIFY2(answer.size() <= repeated.size(),
                 qPrintable(QStringLiteral("%1 bytes answered %2").arg(answer.size()).arg(repeated.size())));
        QVERIFY(rig.extraGatewaysRun());
    }

    // Hellos cannot flush the server: a captured hello replayed from 40 addresses, and fresh hellos made with
    // the root key every customer holds from 40 more, leave the sessions that carry traffic working, on a server
    // that holds 64 sessions in all.
    void hellosFromManyAddressesFlushNoSessionInUse()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        constexpr quint16 port = 45068;
        rig.startGateway(port, {QStringLiteral("--in-all"), QStringLiteral("64")});
        const auto root = deployedRoot();
        QVERIFY(root);
        std::vector<std::unique_ptr<SealedClient>> customers;
        for (int i = 0; i < 10; ++i) {
            customers.push_back(std::make_unique<SealedClient>());
            QVERIFY(customers.back()->handshake(*root, port));
            QVERIFY(customers.back()->heard(port));
        }
        const ClientHello captured(*root);
        const QByteArray replay(reinterpret_cast<const char *>(captured.datagram().data()),
                                qsizetype(captured.datagram().size()));
        std::vector<std::unique_ptr<QUdpSocket>> senders;
        for (int address = 2; address < 82; ++address) {
            auto sender = std::make_unique<QUdpSocket>();
            QVERIFY(sender->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(address)), 0));
            for (int i = 0; i < 5; ++i) {
                const ClientHello fresh(*root);
                const QByteArray hello = address < 42
                                             ? replay
                                             : QByteArray(reinterpret_cast<const char *>(fresh.datagram().data()),
                                                          qsizetype(fresh.datagram().size()));
                sender->writeDatagram(hello, QHostAddress::LocalHost, port);
            }
            senders.push_back(std::move(sender));
        }
        QTest::qWait(500);
        for (const auto &customer : customers)
            QVERIFY(customer->heard(port));
        QVERIFY(rig.extraGatewaysRun());
    }

    // A carrier's NAT: 200 customers behind one address all get a session and are heard (past the address's
    // budget of hellos the server asks for a cookie, and answers the hello that brings it), and the program
    // still logs in from that address.
    void twoHundredCustomersBehindOneAddressAllGetThrough()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        constexpr quint16 port = 45068;
        rig.startGateway(port);
        const auto root = deployedRoot();
        QVERIFY(root);
        std::vector<std::unique_ptr<SealedClient>> customers;
        int asked = 0;
        for (int i = 0; i < 200; ++i) {
            customers.push_back(std::make_unique<SealedClient>());
            QVERIFY2(customers.back()->handshake(*root, port), qPrintable(QString::number(i)));
            asked += customers.back()->cookieAsked ? 1 : 0;
        }
        QVERIFY2(asked > 0, "the address's budget of hellos was never spent");
        for (const auto &customer : customers)
            QVERIFY(customer->heard(port));

        provider.set(QStringLiteral("encryption_servers"), QStringLiteral("sip:127.0.0.1:45068"));
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"), 20000);
        QVERIFY(f.app->window.isVisible());
    }

    // A captured handshake and a captured datagram replayed from 200 source ports each at an encryption server
    // that may hold 64 descriptors: its sessions and mappings stay bounded, it keeps running, and a real login
    // through it still registers.
    void aReplayFromManyPortsDoesNotStopTheEncryptionServer()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        rig.startGateway(45068, {}, 64);
        const auto root = deployedRoot();
        QVERIFY(root);
        QUdpSocket client;
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
        const ClientHello hello(*root);
        const QByteArray helloDatagram(reinterpret_cast<const char *>(hello.datagram().data()),
                                       qsizetype(hello.datagram().size()));
        client.writeDatagram(helloDatagram, QHostAddress::LocalHost, 45068);
        QVERIFY(client.waitForReadyRead(2000));
        const QByteArray answer = client.receiveDatagram().data();
        QVERIFY(answer.size() <= helloDatagram.size());
        const auto agreed =
            hello.accept(reinterpret_cast<const std::uint8_t *>(answer.constData()), std::size_t(answer.size()));
        QVERIFY(agreed);
        const QByteArray request(
            "OPTIONS sip:1001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bK1\r\n"
            "Call-ID: replay\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n");
        const auto sealed = agreed->session->seal(45068, reinterpret_cast<const std::uint8_t *>(request.constData()),
                                                  static_cast<std::size_t>(request.size()));
        std::vector<std::unique_ptr<QUdpSocket>> sources;
        for (int i = 0; i < 200; ++i) {
            auto source = std::make_unique<QUdpSocket>();
            QVERIFY(source->bind(QHostAddress::LocalHost, 0));
            source->writeDatagram(reinterpret_cast<const char *>(sealed.data()), static_cast<qint64>(sealed.size()),
                                  QHostAddress::LocalHost, 45068);
            source->writeDatagram(helloDatagram, QHostAddress::LocalHost, 45068);
            sources.push_back(std::move(source));
        }
        QTest::qWait(1000);
        QVERIFY(rig.extraGatewaysRun());

        provider.set(QStringLiteral("encryption_servers"), QStringLiteral("sip:127.0.0.1:45068"));
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"), 20000);
        QVERIFY(f.app->window.isVisible());
        QVERIFY(rig.extraGatewaysRun());
    }
};

QV_TEST_MAIN(TestSealedPath)
#include "tst_sealed_path.moc"
