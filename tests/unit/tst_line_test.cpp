/*
 * Tests LineTest, which times the encryption servers, may move the line to a quicker one, places
 * an echo call and writes a report. Each test builds a LineFixture: a logged-in line on A out of
 * [A, B], with a FixedProbe that returns the chosen round trips at once and a RecordingLineView
 * that records each progress text, report, dial, hang-up and remembered server. The tests play the
 * call by flipping ProcessState flags (InCall, CallConnected, LineRegistered) and setting the
 * engine's quality figures, then check the report's lines. The last test runs the real
 * HandshakeProbe against local UDP sockets answered by HelloAnswerer.
 */
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "support/fake_voice_engine.h"
#include "support/seal_keys.h"
#include "support/test_home.h"
#include "telephony/engine/seal_handshake.h"
#include "telephony/line_test.h"
#include "telephony/registration.h"
#include "telephony/server_probe.h"

#include <QUdpSocket>

namespace {

// A is the server the fixture's line already goes through; B is the only other one.
const QString A = QStringLiteral("127.0.0.1:5001");
const QString B = QStringLiteral("127.0.0.1:5002");

// Hands out the round trips a test chose, at once; what happens meanwhile happens first.
struct FixedProbe final : ServerProbe {
    // Handed to done unchanged, in this order, whatever server list the caller passes.
    QList<ServerRoundTrip> results;
    // Runs before done, so a test can change the line's state between the probe starting and its
    // results arriving, as the "changed" row of endsEarly does.
    std::function<void()> meanwhile;
    // Counts probe calls; endsEarly uses it to check that checks failing before the probe never
    // start one.
    int probes = 0;
    // Calls done before returning, so start() has the results at once: the tests can check
    // registrations and dials right after start() without waiting.
    void probe(const QStringList &, const RootKey &, Done done) override
    {
        ++probes;
        if (meanwhile)
            meanwhile();
        done(results);
    }
};

// Records each view call; a test run is expected to produce a single report, read through
// reportLines.
struct RecordingLineView final : LineTestView {
    QStringList progress;
    QStringList reports;
    QStringList dialled;
    int hangUps = 0;
    QString remembered;
    void showLineTestProgress(const QString &text) override { progress << text; }
    void showLineTestReport(const QString &text) override { reports << text; }
    void dialEchoNumber(const QString &number) override { dialled << number; }
    void hangUpEchoCall() override { ++hangUps; }
    void rememberBestServer(const QString &server) override { remembered = server; }
};

// Drops every registration view call; the line test only needs SipRegistration's state and its
// onRegistered and onRegistrationFailed entry points.
struct NullRegistrationView final : RegistrationView {
    void setEventPumpEnabled(bool) override {}
    void showLoginFailure(const QString &) override {}
    void showRegistered() override {}
};

// A logged-in line on server A of [A, B], with the test's probe.
struct LineFixture {
    // A tenth of the shipped poll interval, used by the waits and by tests that let a few polls
    // pass.
    static constexpr int PollMs = LineTest::PollMs / 10;
    QTemporaryDir dir;
    ProcessState state;
    // Members are built in declaration order, so dir and state exist before the log reads
    // dir.path() and state.DebugSetting.
    ActivityLog log{dir.path(), state.DebugSetting};
    DeploymentConfig deployment;
    FakeVoiceEngine engine;
    NullRegistrationView registrationView;
    SipRegistration registration{state, log, engine, deployment, registrationView};
    RecordingLineView view;
    // The raw pointer stays for the tests' use while the unique_ptr on the next line gives
    // LineTest ownership. It is declared before test, so it exists when test is built, and the
    // fixture must never delete it.
    FixedProbe *probe = new FixedProbe;
    LineTest test{state, log, engine, registration, deployment, std::unique_ptr<ServerProbe>(probe), view};

    explicit LineFixture(const QList<ServerRoundTrip> &results)
    {
        // A tenth of the shipped waits: the registrar's silence, the connect and the echo call's five seconds
        // are not waited out in full.
        test.setWaits({LineTest::RegistrationWaitMs / 10, LineTest::ConnectWaitMs / 10, PollMs});
        // Each test sets these before calling start(), so the probe's answer is fixed before
        // LineTest runs.
        probe->results = results;
        // endsEarly clears HandshakeKey for its "no key" row and EchoTestNumber for "no echo";
        // each empty value ends the test before any call is made.
        deployment.HandshakeKey = QStringLiteral("handshake");
        deployment.EncryptionServerKey = QString::fromStdString(TestServerKeys().publicText());
        deployment.EchoTestNumber = QStringLiteral("9000");
        state.EncryptionKey = QStringLiteral("0123456789abcdef");
        state.EncryptionServers = {A, B};
        state.ProvisionedEncryptionServers = {A, B};
        state.SipInstance = 1;
        state.LineRegistered = true;
        state.LoginFinished = true;
        // One recorded engine start through A, so starts.last().proxy reads A until LineTest
        // starts the engine again; endsEarly compares it with proxyAfter.
        engine.starts.append(FakeVoiceEngine::Start{{}, A, {}, 0, {}});
    }
    // With no report, value(0) is an empty string that splits into one empty line; endsEarly
    // relies on size() > 1 meaning a full report.
    QStringList reportLines() const { return view.reports.value(0).split(QLatin1Char('\n')); }
};

// A server that answered the handshake after ms milliseconds.
ServerRoundTrip answered(const QString &server, double ms)
{
    return {server, true, ms};
}
// A server that never answered; its 0 ms must not count as quick.
ServerRoundTrip silent(const QString &server)
{
    return {server, false, 0};
}

} // namespace

// Lets QList<ServerRoundTrip> be a QTest data column in endsEarly_data.
Q_DECLARE_METATYPE(ServerRoundTrip)

class TestLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The server in use answers about as quick as the quickest: no move; the echo call runs its five seconds and
    // the engine's figures go into the report.
    void echoCallOnTheServerInUse()
    {
        // B is 0.4 ms quicker, below the 1 ms rule, so the line stays on A.
        LineFixture f({answered(A, 2.3), answered(B, 1.9)});
        f.test.start();
        // No registration means the line was not moved.
        QCOMPARE(f.engine.registrations, QList<bool>());
        QCOMPARE(f.view.dialled, QStringList{QStringLiteral("9000")});
        // The call rings for two polls before it connects, so the connect wait is polled rather
        // than met at once.
        f.state.InCall = true;
        QTest::qWait(LineFixture::PollMs * 2);
        f.state.CallConnected = true;
        // The engine reports a round trip of 0, so the report falls back to the handshake's 2.3 ms
        // and marks it "(handshake)".
        f.engine.quality = {true, 4.3F, 1.5F, 40, 0};
        // LineTest hangs up the echo call itself once its time is up; the timeout leaves room
        // above that.
        QTRY_COMPARE_WITH_TIMEOUT(f.view.hangUps, 1, 8000);
        // "(best)" marks A, the server the line keeps, even though B's 1.9 ms is lower.
        QCOMPARE(
            f.reportLines(),
            QStringList({QStringLiteral("Encryption servers, handshake round trip:"),
                         QStringLiteral("  127.0.0.1:5001: 2.3 ms (best)"), QStringLiteral("  127.0.0.1:5002: 1.9 ms"),
                         QStringLiteral("The line already goes through 127.0.0.1:5001."),
                         QStringLiteral("Echo call to 9000, 5 seconds:"),
                         QStringLiteral("  round trip 2.3 ms (handshake), loss 1.5 %, jitter buffer 40.0 ms"),
                         QStringLiteral("  quality Good 4.3"),
                         QStringLiteral("127.0.0.1:5001 comes first at the next login.")}));
        // The kept server is remembered for the next login.
        QCOMPARE(f.view.remembered, A);
        QVERIFY(!f.test.running());
    }

    // The line moves only for a server quicker by at least 1 ms and by at least a fifth of the round trip in
    // use: each rule alone keeps the line in one of these rows.
    void whenTheLineMoves_data()
    {
        QTest::addColumn<double>("inUse");
        QTest::addColumn<double>("other");
        QTest::addColumn<bool>("moves");
        QTest::newRow("0.4 ms quicker, 17 %") << 2.3 << 1.9 << false;
        // 1.5 ms clears 1 ms, but 1.5 / 10 = 15 % is under a fifth.
        QTest::newRow("1.5 ms quicker but 15 %") << 10.0 << 8.5 << false;
        // 0.8 / 1.2 = 67 %, but 0.8 ms is under 1 ms.
        QTest::newRow("67 % quicker but 0.8 ms") << 1.2 << 0.4 << false;
        // 10.0 - 7.9 = 2.1 ms and 2.1 / 10 = 21 %: both rules pass.
        QTest::newRow("2.1 ms and 21 % quicker") << 10.0 << 7.9 << true;
        QTest::newRow("1.1 ms and 73 % quicker") << 1.5 << 0.4 << true;
    }
    void whenTheLineMoves()
    {
        QFETCH(double, inUse);
        QFETCH(double, other);
        QFETCH(bool, moves);
        LineFixture f({answered(A, inUse), answered(B, other)});
        f.test.start();
        if (moves) {
            // A move registers again and holds the echo call until the registrar answers, so
            // nothing is dialled yet.
            QTRY_VERIFY(!f.engine.registrations.isEmpty());
            QVERIFY(f.view.dialled.isEmpty());
        } else {
            QCOMPARE(f.engine.registrations, QList<bool>());
            QCOMPARE(f.view.dialled, QStringList{QStringLiteral("9000")});
        }
    }

    // A quicker server takes the line: the engine speaks through it and registers again; once the registrar
    // took it, it heads the list and the echo call goes out. A call the far side ends early is reported as such.
    void movesTheLineToTheQuickestServer()
    {
        // B is 6 ms and 67 % quicker, so the line moves.
        LineFixture f({answered(A, 9), answered(B, 3)});
        f.test.start();
        QCOMPARE(f.engine.starts.last().proxy, B);
        QCOMPARE(f.engine.registrations, QList<bool>{true});
        QCOMPARE(f.view.progress.last(), QStringLiteral("Registering through 127.0.0.1:5002..."));
        QVERIFY(f.view.dialled.isEmpty());
        // The registrar's success is handed in directly; only then does LineTest reorder the list
        // and dial.
        f.registration.onRegistered();
        // B now heads the list and the index points at it, so the next login starts there.
        QCOMPARE(f.state.EncryptionServers, QStringList({B, A}));
        QCOMPARE(f.state.EncryptionServerIndex, 0);
        QCOMPARE(f.view.dialled, QStringList{QStringLiteral("9000")});
        f.state.InCall = true;
        f.state.CallConnected = true;
        // A nonzero round trip of 88 from the engine is reported as is, with no "(handshake)"
        // mark.
        f.engine.quality = {true, 2.5F, 12, 120, 88};
        QTest::qWait(LineFixture::PollMs * 3);
        // The call drops after three polls, before LineTest hangs up, so the report reads "ended
        // by the far side" and no hang-up is counted.
        f.state.InCall = false;
        f.state.CallConnected = false;
        QTRY_COMPARE(f.view.reports.size(), 1);
        const QStringList lines = f.reportLines();
        QCOMPARE(lines.value(3), QStringLiteral("Registered through 127.0.0.1:5002."));
        QVERIFY2(lines.value(4).endsWith(QStringLiteral(", ended by the far side:")), qPrintable(lines.value(4)));
        QCOMPARE(lines.value(5), QStringLiteral("  round trip 88.0 ms, loss 12.0 %, jitter buffer 120.0 ms"));
        QCOMPARE(lines.value(6), QStringLiteral("  quality Poor 2.5"));
        QCOMPARE(f.view.hangUps, 0);
        QCOMPARE(f.view.remembered, B);
    }

    // What ends the test early, and what it then says; the line is left where it works.
    void endsEarly_data()
    {
        // setUp selects the state that each row arranges in endsEarly.
        QTest::addColumn<QList<ServerRoundTrip>>("results");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("proxyAfter");
        QTest::addColumn<QString>("remembered");
        QTest::newRow("no server answers")
            << QList<ServerRoundTrip>{silent(A), silent(B)} << QString()
            << QStringLiteral("No encryption server answered. The line stays as it was.") << A << QString();
        // A is silent and B answered, so a move is tried; endsEarly then hands in a registration
        // failure.
        QTest::newRow("the registrar refuses the move")
            << QList<ServerRoundTrip>{silent(A), answered(B, 3)} << QStringLiteral("refuse")
            << QStringLiteral("127.0.0.1:5002 did not take the registration. The line goes back to 127.0.0.1:5001.")
            << A << QString();
        // The call check ends the test before any probe, so the report is a single line and no
        // probe is counted.
        QTest::newRow("a call in progress")
            << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("in call")
            << QStringLiteral("Finish the call in progress before you test your line.") << A << QString();
        QTest::newRow("not logged in") << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("logged out")
                                       << QStringLiteral("Log in before you test your line.") << A << QString();
        // The probe ran and kept A, so A is remembered even though no call was made.
        QTest::newRow("no echo number") << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("no echo")
                                        << QStringLiteral("The provider has no echo number: no test call was made.")
                                        << A << A;
        QTest::newRow("no key") << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("no key")
                                << QStringLiteral("The line cannot be tested: the provider gave no encryption "
                                                  "server or key.")
                                << A << QString();
        QTest::newRow("the echo call fails at once")
            << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("dial fails")
            << QStringLiteral("The echo call did not connect.") << A << A;
        // The probe's meanwhile hook swaps the server list before the results come back.
        QTest::newRow("the line changed while measured")
            << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("changed")
            << QStringLiteral("The line changed while it was measured. Test it again.") << A << QString();
        // No registration event is handed in; the shortened registration wait runs out.
        QTest::newRow("the registrar stays silent on the move")
            << QList<ServerRoundTrip>{silent(A), answered(B, 3)} << QStringLiteral("silent registrar")
            << QStringLiteral("127.0.0.1:5002 did not take the registration. The line goes back to 127.0.0.1:5001.")
            << A << QString();
        // InCall is set but CallConnected never is, so the shortened connect wait runs out.
        QTest::newRow("no connect in 30 s")
            << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("never connects")
            << QStringLiteral("The echo call did not connect within 30 seconds.") << A << A;
        // The line drops while the echo call is up, so that call is hung up.
        QTest::newRow("the line lost during the echo call")
            << QList<ServerRoundTrip>{answered(A, 1)} << QStringLiteral("lost in call")
            << QStringLiteral("The line test stopped: the line is no longer registered.") << A << A;
    }
    void endsEarly()
    {
        QFETCH(QList<ServerRoundTrip>, results);
        QFETCH(QString, setUp);
        QFETCH(QString, last);
        QFETCH(QString, proxyAfter);
        QFETCH(QString, remembered);
        LineFixture f(results);
        f.state.InCall = setUp == QLatin1String("in call");
        f.state.LineRegistered = setUp != QLatin1String("logged out");
        if (setUp == QLatin1String("no echo"))
            f.deployment.EchoTestNumber.clear();
        if (setUp == QLatin1String("no key"))
            f.deployment.HandshakeKey.clear();
        if (setUp == QLatin1String("changed"))
            f.probe->meanwhile = [&f] {
                f.state.EncryptionServers = {B};
            };
        f.test.start();
        if (setUp == QLatin1String("refuse"))
            f.registration.onRegistrationFailed(24003);
        if (setUp == QLatin1String("never connects")) {
            // Waits for the dial before setting InCall, so the flag belongs to the echo call and
            // not to a call already in progress.
            QTRY_COMPARE(f.view.dialled, QStringList{QStringLiteral("9000")});
            f.state.InCall = true;
        }
        if (setUp == QLatin1String("lost in call")) {
            QTRY_COMPARE(f.view.dialled, QStringList{QStringLiteral("9000")});
            f.state.InCall = true;
            f.state.LineRegistered = false;
        }
        QTRY_COMPARE(f.view.reports.size(), 1);
        QVERIFY2(f.reportLines().contains(last), qPrintable(f.view.reports.value(0)));
        QCOMPARE(f.engine.starts.last().proxy, proxyAfter);
        QCOMPARE(f.view.remembered, remembered);
        // Only an echo call under way is hung up.
        const bool echoUnderWay = setUp == QLatin1String("lost in call") || setUp == QLatin1String("never connects");
        QCOMPARE(f.view.hangUps, echoUnderWay ? 1 : 0);
        // A multi-line report must follow exactly one probe, and a one-line report must follow
        // none.
        QCOMPARE(f.probe->probes, f.reportLines().size() > 1 ? 1 : 0);
    }

    // The real probe: an encryption server answering under the same root key is timed; one sealing with another
    // key, a closed port and a name without an address count as silent.
    void handshakeProbeTimesWhatAnswers()
    {
        // The two root keys differ only in their first argument; a server sealing under otherRoot
        // must not count as answering.
        const std::optional<RootKey> root = TestRoot("0123456789abcdef", "handshake");
        const std::optional<RootKey> otherRoot = TestRoot("fedcba9876543210", "handshake");
        // Each socket passes every datagram to a HelloAnswerer and sends a reply to the sender
        // only when answer() returns one.
        const auto serve = [](QUdpSocket &socket, const RootKey &key) {
            // The shared_ptr is copied into the slot, which keeps the answerer alive as long as
            // the connection lasts.
            auto answerer = std::make_shared<HelloAnswerer>(key, TestServerKeys());
            QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [&socket, answerer] {
                while (socket.hasPendingDatagrams()) {
                    QHostAddress from;
                    quint16 port = 0;
                    // Sized to the pending datagram and left unfilled, because readDatagram
                    // overwrites it.
                    QByteArray datagram(static_cast<qsizetype>(socket.pendingDatagramSize()), Qt::Uninitialized);
                    socket.readDatagram(datagram.data(), datagram.size(), &from, &port);
                    if (const auto answered =
                            answerer->answer(reinterpret_cast<const std::uint8_t *>(datagram.constData()),
                                             static_cast<std::size_t>(datagram.size())))
                        socket.writeDatagram(reinterpret_cast<const char *>(answered->answer.data()),
                                             static_cast<qint64>(answered->answer.size()), from, port);
                }
            });
        };
        QUdpSocket good;
        QUdpSocket wrongKey;
        QUdpSocket closed;
        // Port 0 lets the system choose a free port for each socket.
        QVERIFY(good.bind(QHostAddress::LocalHost, 0) && wrongKey.bind(QHostAddress::LocalHost, 0) &&
                closed.bind(QHostAddress::LocalHost, 0));
        serve(good, *root);
        serve(wrongKey, *otherRoot);
        // The port is read before close(), so this address names a port that nothing listens on.
        const QString closedServer = QStringLiteral("127.0.0.1:%1").arg(closed.localPort());
        closed.close();
        // Only index 1 is a server that can answer; the others are a wrong key, a closed port, an
        // unresolvable name and an entry with no port.
        const QStringList servers{QStringLiteral("127.0.0.1:%1").arg(wrongKey.localPort()),
                                  QStringLiteral("127.0.0.1:%1").arg(good.localPort()), closedServer,
                                  QStringLiteral("no-such-host.invalid:5062"), QStringLiteral("no-port")};
        HandshakeProbe probe;
        QList<ServerRoundTrip> results;
        int calls = 0;
        probe.probe(servers, *root, [&](const QList<ServerRoundTrip> &found) {
            results = found;
            ++calls;
        });
        // Unlike FixedProbe, HandshakeProbe reports later from the event loop, never from inside
        // probe().
        QCOMPARE(calls, 0);
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
        // One result per server, in the input order.
        QCOMPARE(results.size(), servers.size());
        for (qsizetype i = 0; i < results.size(); ++i) {
            QCOMPARE(results.at(i).server, servers.at(i));
            QCOMPARE(results.at(i).answered, i == 1);
        }
        // A local round trip, so it is above 0 and below 500 ms.
        QVERIFY(results.at(1).milliseconds > 0 && results.at(1).milliseconds < 500);
        // Waiting one more round shows that done is not called a second time.
        QTest::qWait(HandshakeProbe::RoundWaitMs);
        QCOMPARE(calls, 1);
    }
};

QV_TEST_MAIN(TestLineTest)
#include "tst_line_test.moc"
