/*
 * Tests SipRegistration's login. It first runs a handshake with an encryption server, used as both
 * realm and proxy, then registers each SIP server through the encryption server that answered,
 * rotating a dead one behind the others. RegistrationFixture hands in engine events the way the
 * event pump would, and route() renders each engine start as "realm via proxy" so a test can
 * compare the whole path. Separate tests cover NewClientPort's choice of port and CauseText's
 * failure texts.
 */
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "support/fake_voice_engine.h"
#include "support/test_home.h"
#include "telephony/cause_text.h"
#include "telephony/client_port.h"
#include "telephony/registration.h"

#include <QUdpSocket>

namespace {

// Records the pump switch, each failure text shown and each success shown.
struct RecordingView final : RegistrationView {
    bool pump = false;
    QStringList failures;
    int registered = 0;
    void setEventPumpEnabled(bool on) override { pump = on; }
    void showLoginFailure(const QString &text) override { failures << text; }
    void showRegistered() override { ++registered; }
};

// Server selection driven by the events a test hands in, as the pump would.
struct RegistrationFixture {
    QTemporaryDir dir;
    ProcessState state;
    // Built after dir and state, whose path and debug setting it reads.
    ActivityLog log{dir.path(), state.DebugSetting};
    DeploymentConfig deployment;
    FakeVoiceEngine engine;
    RecordingView view;
    SipRegistration registration{state, log, engine, deployment, view};

    RegistrationFixture(const QStringList &encryption, const QStringList &sip)
    {
        state.Account = QStringLiteral("1001");
        state.Pin = QStringLiteral("1234");
        state.EncryptionKey = QStringLiteral("0123456789abcdef");
        state.EncryptionServers = encryption;
        state.SipServers = sip;
        // The fixture starts in the handshake phase, which is where login() begins.
        state.CheckingEncryption = true;
        state.SipClientPort = 50000;
    }
    // The Login press's start marker, then each engine event in turn.
    void login() { registration.onRegistrationFailed(SipRegistration::StartEncryptionPhase); }
    // Only code 21000 reaches onRegistered; any other code just selects the failure path, and
    // cause is what gets passed on.
    void event(int code, int cause = 0)
    {
        if (code == 21000)
            registration.onRegistered();
        else
            registration.onRegistrationFailed(cause);
    }
    QStringList route() const
    {
        QStringList steps;
        for (const auto &start : engine.starts)
            steps << start.realm + QStringLiteral(" via ") + start.proxy;
        return steps;
    }
};

const QString A = QStringLiteral("127.0.0.1:5001");
const QString B = QStringLiteral("127.0.0.1:5002");
const QString S1 = QStringLiteral("10.9.9.1:5060");
const QString S2 = QStringLiteral("10.9.9.2:5060");

} // namespace

class TestRegistration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // After a wake-up or a network change the line registers again, but only a line that is registered.
    void refreshRegistersOnlyARegisteredLine()
    {
        RegistrationFixture f({A}, {S1});
        // Before any login, a refresh starts nothing.
        f.registration.refreshLine();
        QCOMPARE(f.engine.registrations, QList<bool>());
        f.login();
        // The first success ends the handshake and the second registers at the SIP server.
        f.event(21000);
        f.event(21000);
        QVERIFY(f.state.LineRegistered);
        const QList<bool> atLogin = f.engine.registrations;
        f.registration.refreshLine();
        // The refresh adds one registration without starting the engine again, so the two starts
        // from login remain.
        QCOMPARE(f.engine.registrations, atLogin + QList<bool>{true});
        QCOMPARE(f.engine.starts.size(), 2);
    }

    void clientPortSkipsThePreviousAndBusyPorts()
    {
        QUdpSocket busy;
        QVERIFY(busy.bind(QHostAddress::Any, 0));
        // busy keeps its port bound for the whole test, so that port stays taken.
        const auto taken = static_cast<qint32>(busy.localPort());
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::Any, 0));
        const auto freePort = static_cast<qint32>(probe.localPort());
        // Closing the socket frees its port for NewClientPort to accept.
        probe.close();
        // The draws: the previous port, a port another program holds, then a free one.
        QList<qint32> draws{4002, taken, freePort};
        // Draws continue past the previous port 4002 and the taken one; an empty draws list shows
        // that all three were drawn.
        const qint32 port = NewClientPort(4002, [&draws] { return draws.takeFirst(); });
        QCOMPARE(port, freePort);
        QVERIFY(draws.isEmpty());
    }

    void causeTexts()
    {
        QCOMPARE(CauseText(1), QStringLiteral("CAUSE_NORMAL"));
        QCOMPARE(CauseText(10), QStringLiteral("Unable to contact server (4037),CAUSE_NETWORK_ERROR"));
        QCOMPARE(CauseText(24002), QStringLiteral("Invalid username or password (4003)"));
        QCOMPARE(CauseText(4001), QStringLiteral("No response from server (4001)"));
        // A cause with no text gives an empty string.
        QCOMPARE(CauseText(2), QString());
    }

    void handshakeThenRegistration()
    {
        RegistrationFixture f({A, B}, {S1, S2});
        f.login();
        // The handshake uses A as both realm and proxy.
        QCOMPARE(f.route(), QStringList{A + QStringLiteral(" via ") + A});
        QVERIFY(f.view.pump);
        f.event(21000);
        QVERIFY(!f.state.CheckingEncryption);
        QCOMPARE(f.route().last(), S1 + QStringLiteral(" via ") + A);
        QCOMPARE(f.engine.starts.last().identity, QStringLiteral("1001@") + S1);
        QCOMPARE(f.engine.starts.last().key, f.state.EncryptionKey);
        f.event(21000);
        QCOMPARE(f.view.registered, 1);
        QVERIFY(f.state.LineRegistered && f.state.LoginFinished);
        // After registering on S1, the first SIP server, the index reads 1.
        QCOMPARE(f.state.SipServerIndex, qint16(1));
        // Renewals later change nothing.
        f.event(21000);
        f.event(24000, 24003);
        QCOMPARE(f.view.registered, 1);
        QVERIFY(f.view.failures.isEmpty());
    }

    void deadFirstEncryptionServerIsRotatedBehind()
    {
        RegistrationFixture f({A, B}, {S1});
        f.login();
        // A handshake failure on A, then success on B: B moves ahead of A.
        f.event(24000, 24003);
        f.event(21000);
        QCOMPARE(f.state.EncryptionServers, QStringList({B, A}));
        QCOMPARE(f.route(), QStringList({A + QStringLiteral(" via ") + A, B + QStringLiteral(" via ") + B,
                                         S1 + QStringLiteral(" via ") + B}));
    }

    void sipServersAreWalkedThroughEachEncryptionServer()
    {
        RegistrationFixture f({A, B}, {S1, S2});
        f.login();
        f.event(21000);
        for (int i = 0; i < 4; ++i)
            f.event(24000, 24001);
        QCOMPARE(f.route().mid(1), QStringList({S1 + QStringLiteral(" via ") + A, S2 + QStringLiteral(" via ") + A,
                                                S1 + QStringLiteral(" via ") + B, S2 + QStringLiteral(" via ") + B}));
        QCOMPARE(f.view.failures, QStringList{QStringLiteral("Login Failed Unable to contact server (4032)")});
        QVERIFY(f.state.LoginFinished);
        // Once every route is spent, the encryption index returns to 0.
        QCOMPARE(f.state.EncryptionServerIndex, qint16(0));
    }

    void failuresThatEndTheLogin_data()
    {
        QTest::addColumn<QStringList>("encryption");
        QTest::addColumn<QStringList>("sip");
        QTest::addColumn<QList<int>>("causes");
        QTest::addColumn<QString>("shown");
        const QList<int> none;
        QTest::newRow("no encryption server") << QStringList() << QStringList{S1} << none
                                              << QStringLiteral("Login Failed No response from server (4001)");
        QTest::newRow("wrong PIN at the handshake") << QStringList{A, B} << QStringList{S1} << QList<int>{24002}
                                                    << QStringLiteral("Login Failed No response from server (4001)");
        QTest::newRow("wrong PIN at the SIP server")
            << QStringList{A} << QStringList{S1, S2} << QList<int>{21000, 24002}
            << QStringLiteral("Login Failed Invalid username or password (4003)");
        QTest::newRow("every handshake times out") << QStringList{A, B} << QStringList{S1} << QList<int>{24003, 24003}
                                                   << QStringLiteral("Login Failed No response from server (4001)");
        // With no SIP server the failure text after "Login Failed " is empty.
        QTest::newRow("no SIP server") << QStringList{A} << QStringList() << QList<int>{21000}
                                       << QStringLiteral("Login Failed ");
        // A server entry without a port fails before any event and shows the colon form with 4022.
        QTest::newRow("server without a port") << QStringList{QStringLiteral("localhost")} << QStringList{S1} << none
                                               << QStringLiteral("Login Failed: Unable to contact server (4022)");
    }
    void failuresThatEndTheLogin()
    {
        QFETCH(QStringList, encryption);
        QFETCH(QStringList, sip);
        QFETCH(QList<int>, causes);
        QFETCH(QString, shown);
        RegistrationFixture f(encryption, sip);
        f.login();
        // 21000 in the list is handed in as a success; any other value as a failure with that
        // cause.
        for (const int cause : causes)
            f.event(cause == 21000 ? 21000 : 24000, cause);
        QCOMPARE(f.view.failures, QStringList{shown});
    }

    void engineThatCannotStart()
    {
        RegistrationFixture f({A}, {S1});
        f.engine.startFails = true;
        f.login();
        QCOMPARE(f.view.failures, QStringList{QStringLiteral("Login Failed: Unable to contact server (4023)")});
        // The failure's code is also kept as text in LastErrorCode.
        QCOMPARE(f.state.LastErrorCode, QStringLiteral("4023"));
    }

    void resolvesNamesToAddresses()
    {
        // The name is resolved in the stored list and in the proxy the engine receives.
        RegistrationFixture f({QStringLiteral("localhost:5001")}, {S1});
        f.login();
        QCOMPARE(f.state.EncryptionServers.first(), QStringLiteral("127.0.0.1:5001"));
        QCOMPARE(f.engine.starts.first().proxy, QStringLiteral("127.0.0.1:5001"));
    }

    void everyAttemptStopsThePreviousEngine()
    {
        RegistrationFixture f({A, B}, {S1});
        f.login();
        f.event(24000, 24003);
        // The failed attempt shuts the engine down once before the next attempt starts it.
        QCOMPARE(f.engine.uninitialized, 1);
        f.registration.ShutdownVoiceEngine();
        // Shutting the engine down also turns the event pump off.
        QVERIFY(!f.view.pump);
    }
};

QV_TEST_MAIN(TestRegistration)
#include "tst_registration.moc"
