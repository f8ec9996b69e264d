#include "api/xml_answer.h"
#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "support/api_fixture.h"
#include "support/local_provider.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "telephony/engine/linphone_engine.h"
#include "telephony/registration.h"

#include <QElapsedTimer>

namespace {

// A few seconds of a 440 Hz tone: what a party says on the call.
QString writeTone(const QString &path)
{
    std::vector<int16_t> samples;
    wav::appendTone(samples, 440, 0, 5000, 8000);
    wav::write(path.toStdString(), samples);
    return path;
}

// One registered party: its own state, engine and registration, pumped by the test.
struct Party final : RegistrationView {
    QTemporaryDir dir;
    ProcessState state;
    ActivityLog log{dir.path(), state.DebugSetting};
    DeploymentConfig deployment = DeploymentConfig::load();
    LinphoneEngine engine{{dir.path(), true, writeTone(dir.filePath(QStringLiteral("tone.wav"))),
                           dir.filePath(QStringLiteral("heard.wav"))}};
    SipRegistration registration{state, log, engine, deployment, *this};
    bool registered = false;
    QList<int> events;

    Party(const QString &account, const QString &pin, int port)
    {
        state.Account = account;
        state.Pin = pin;
        state.EncryptionKey = deployment.DefaultEncryptionKey;
        state.EncryptionServers = {QStringLiteral("127.0.0.1:45062")};
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.CheckingEncryption = true;
        state.SipClientPort = port;
        state.RtpPortStart = port + 1000;
        registration.onRegistrationFailed(SipRegistration::StartEncryptionPhase);
    }
    void setEventPumpEnabled(bool) override {}
    void showLoginFailure(const QString &text) override { qWarning("login failed: %s", qPrintable(text)); }
    void showRegistered() override { registered = true; }

    void pump()
    {
        engine.iterate();
        int code = 0, cause = 0;
        qint32 call = 0;
        while (engine.GetLastEvent(code, cause, call)) {
            events << code;
            if (code == 21000)
                registration.onRegistered();
            else if (code == 24000)
                registration.onRegistrationFailed(cause);
        }
    }
};

bool pumpUntil(Party &a, Party &b, const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        a.pump();
        b.pump();
        QTest::qWait(5);
    }
    return done();
}

// What a party's engine recorded of the call, judged for the 440 Hz tone the other side plays.
tone::Report heardTone(const QString &path)
{
    const wav::Recording heard = wav::read(path.toStdString());
    return tone::judge(heard.samples, heard.rate, 440);
}

} // namespace

// A call between two accounts, each through the encryption server, with its audio sealed both ways.
class TestSealedCall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callTakesTheSealedWayBothWays()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        Party caller(QStringLiteral("1001"), QStringLiteral("1234"), 52100);
        Party callee(QStringLiteral("1002"), QStringLiteral("4321"), 52200);
        QVERIFY(pumpUntil(
            caller, callee, [&] { return caller.registered && callee.registered; }, 10000));

        qint32 call = 0;
        caller.engine.sipxCallCreate(1, 1, call);
        caller.engine.sipxCallConnect(call, QStringLiteral("1002@127.0.0.1:45060"));
        QVERIFY(pumpUntil(
            caller, callee, [&] { return callee.events.contains(10000); }, 10000));
        QVERIFY(caller.events.contains(2500));
        QString identity;
        for (int i = 0; i < 200 && callee.engine.GetCallerid(i) != QLatin1Char('*'); ++i)
            identity += callee.engine.GetCallerid(i);
        QVERIFY2(identity.contains(QStringLiteral("sip:1001@")), qPrintable(identity));
        qint32 incoming = 0;
        callee.engine.SetResponse(incoming);
        callee.engine.sipxCallAnswer(incoming);
        QVERIFY(pumpUntil(
            caller, callee, [&] { return caller.events.contains(4000) && callee.events.contains(4000); }, 10000));
        // The tone each side plays reaches the other, sealed on both legs to the encryption server.
        const auto bothHear = [&] {
            return caller.engine.currentCallDownloadBandwidth() > 1 && callee.engine.currentCallDownloadBandwidth() > 1;
        };
        QVERIFY(pumpUntil(caller, callee, bothHear, 8000));
        qInfo("audio received: caller %.1f kbit/s, callee %.1f kbit/s", caller.engine.currentCallDownloadBandwidth(),
              callee.engine.currentCallDownloadBandwidth());
        pumpUntil(
            caller, callee, [] { return false; }, 1500);
        // Requests inside the dialog (ACK, BYE) take the sealed way too: the far end hears the hang-up.
        caller.engine.sipxCallDestroy(call);
        QVERIFY(pumpUntil(
            caller, callee, [&] { return caller.events.contains(8000) && callee.events.contains(8000); }, 10000));
        // What arrived is the tone itself, on both sides.
        for (const Party *party : {&caller, &callee}) {
            const tone::Report heard = heardTone(party->dir.filePath(QStringLiteral("heard.wav")));
            QVERIFY2(heard.isTone(440) && heard.seconds > 0.5,
                     qPrintable(QStringLiteral("%1 s at %2 Hz").arg(heard.seconds).arg(heard.frequency)));
        }

        // The registrar's record of the call reaches the provider, which prices it by the dialled prefix.
        ApiFixture api;
        api.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(api.session.OpenApiSession());
        const QString lastCall = provider.url(0, QStringLiteral("/norvel/last_call"));
        api.signedApi.SetRequestHa2(lastCall, QStringLiteral("/norvel/last_call"));
        const XmlAnswer detail(api.signedApi.SignedApiCall(lastCall, QStringLiteral("LASTCALLDETAIL")));
        QCOMPARE(detail.text("//last_call/destination_name"), QStringLiteral("United States"));
        QCOMPARE(detail.text("//last_call/cost"), QStringLiteral("0.01"));
        QCOMPARE(detail.text("//last_call/balance"), QStringLiteral("24.99"));
        QVERIFY(detail.text("//last_call/duration").toInt() >= 1);
    }
};

QV_TEST_MAIN(TestSealedCall)
#include "tst_sealed_call.moc"
