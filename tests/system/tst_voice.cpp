#include "support/app_on_rig.h"
#include "support/bad_network.h"
#include "support/glitch_slack.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/own_network.h"
#include "support/rig_phone.h"
#include "support/sip_rig.h"
#include "support/sound_probe.h"
#include "support/test_home.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTest>

// Calls between the subscriber (through the encryption server, sound through the test's sound server) and a
// plain SIP phone on the rig, in both directions: each side must hear the other's tone, whole. What the
// subscriber hears is recorded from the speaker's monitor, what the phone hears by the phone itself.
namespace {

constexpr double OurTone = 440;    // the test sound server's default microphone
constexpr double PhoneTone = 1000; // the phone's microphone file
constexpr int TalkMs = 12000;
// Glitches a minute that a whole call may show: a chopped stream (a quarter of it thrown away, or thinned out a
// few samples at a time) shows hundreds to thousands.
constexpr double DropoutsBound = 6 * GlitchSlack;
constexpr double BreaksBound = 30 * GlitchSlack;
// The first seconds of a call, while its jitter buffer and streams settle, are not judged.
constexpr int SettleMs = 2000;

// The call that changes network needs a network of this process's own (loopback only, where all of the test
// runs): made before any thread is.
const QString NoNetworkOfOurOwn = OwnNetwork::enter();

int seconds(const QString &duration)
{
    return QTime::fromString(duration, QStringLiteral("hh:mm:ss")).msecsSinceStartOfDay() / 1000;
}

QString describe(const char *side, const tone::Report &report)
{
    return QStringLiteral("%1: %2 s of %3 Hz, %4 dropouts and %5 phase breaks a minute")
        .arg(QLatin1String(side))
        .arg(report.seconds, 0, 'f', 1)
        .arg(report.frequency, 0, 'f', 0)
        .arg(report.perMinute(report.dropouts), 0, 'f', 1)
        .arg(report.perMinute(report.phaseBreaks), 0, 'f', 1);
}

// Both sides heard the other's tone for most of the talk, with at most a few glitches a minute.
void verifyBothWays(const tone::Report &we, const tone::Report &phone)
{
    qInfo("%s", qPrintable(describe("we heard", we)));
    qInfo("%s", qPrintable(describe("the phone heard", phone)));
    QVERIFY2(we.isTone(PhoneTone) && we.seconds > TalkMs / 2000.0, qPrintable(describe("we heard", we)));
    QVERIFY2(phone.isTone(OurTone) && phone.seconds > TalkMs / 2000.0, qPrintable(describe("the phone heard", phone)));
    QVERIFY2(we.perMinute(we.dropouts) <= DropoutsBound && we.perMinute(we.phaseBreaks) <= BreaksBound,
             qPrintable(describe("we", we)));
    QVERIFY2(phone.perMinute(phone.dropouts) <= DropoutsBound && phone.perMinute(phone.phaseBreaks) <= BreaksBound,
             qPrintable(describe("the phone", phone)));
}

} // namespace

class TestVoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_provider = std::make_unique<LocalProvider>(1);
        m_rig = std::make_unique<SipRig>(m_provider->databasePath());
        m_app = std::make_unique<AppOnRig>(*m_provider);
        m_app->app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
        m_app->app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
        QCOMPARE(m_app->app->startUp(), AppLifecycle::Outcome::Running);
        m_app->logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QVERIFY(m_app->app->window.isVisible());
    }
    void cleanup()
    {
        // The program's logs of a failed test stay for a look.
        if (QTest::currentTestFailed()) {
            m_app->dir.setAutoRemove(false);
            qWarning("the program's files are in %s", qPrintable(m_app->dir.path()));
        }
        m_app.reset();
        m_rig.reset();
        m_provider.reset();
    }

    // Twice in a row: the second call must sound as the first.
    void weCallAPlainPhone()
    {
        RigPhone phone(QStringLiteral("1002"), QStringLiteral("4321"), PhoneTone);
        const auto phoneLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning("the phone said: %s", qPrintable(phone.output()));
        });
        QTRY_VERIFY_WITH_TIMEOUT(phone.registered(), 10000);
        const Screen screen{m_app->app->window};
        for (int call = 1; call <= 2; ++call) {
            screen.dial(QStringLiteral("1002"));
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 1002"), 10000);
            talkHangUpAndJudge(screen, phone);
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ready..."), 10000);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void aPlainPhoneCallsUs()
    {
        RigPhone phone(QStringLiteral("1002"), QStringLiteral("4321"), PhoneTone, QStringLiteral("1001"));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->app->host.incomingWindow(), 10000);
        // A caller without a display name is shown by its address's user part.
        QCOMPARE(m_app->app->host.incomingWindow()->lblIncomingCall->text(),
                 QStringLiteral("Incoming Call From sip:1002"));
        QTest::mouseClick(m_app->app->host.incomingWindow()->findChild<QWidget *>(QStringLiteral("picAccept_P")),
                          Qt::LeftButton);
        const Screen screen{m_app->app->window};
        QTRY_VERIFY_WITH_TIMEOUT(screen.text("lblmsg").startsWith(QStringLiteral("Connected to:")), 5000);
        talkHangUpAndJudge(screen, phone);
    }

    // The subscriber's network changes mid-call (a NAT gives the program new ports for its SIP and its media):
    // the call goes on, each side hears the other again within two seconds, and the call's timer runs on.
    void aCallSurvivesANewNetwork()
    {
        if (!NoNetworkOfOurOwn.isEmpty())
            QSKIP(qPrintable(NoNetworkOfOurOwn));
        BadNetwork network(QStringLiteral(QUORVANE_NET_IMPAIRER), {},
                           {QStringLiteral("127.0.0.3:41000:41099"), QStringLiteral("127.0.0.1:45062:45062")},
                           {QStringLiteral("127.0.0.3 0"), QStringLiteral("127.0.0.1 45062")});
        QVERIFY2(network.problem().isEmpty(), qPrintable(network.problem()));
        RigPhone phone(QStringLiteral("1002"), QStringLiteral("4321"), PhoneTone);
        QTRY_VERIFY_WITH_TIMEOUT(phone.registered(), 10000);
        const Screen screen{m_app->app->window};
        screen.dial(QStringLiteral("1002"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 1002"), 10000);
        QTest::qWait(SettleMs);
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"), wav::SampleRate);
        QTest::qWait(TalkMs / 2);
        const int before = seconds(screen.text("lblDuration"));
        network.command(QStringLiteral("move 1000"));
        QTest::qWait(TalkMs / 2);
        QCOMPARE(screen.text("lblmsg"), QStringLiteral("Connected to: 1002"));
        QVERIFY2(seconds(screen.text("lblDuration")) >= before + TalkMs / 2000 - 1,
                 qPrintable(screen.text("lblDuration")));
        const auto we = judgeHeard(speaker);
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->app->state.InCall, 5000);
        const auto farSide = tone::judge(phone.heard(), wav::SampleRate, OurTone);
        QVERIFY(network.counts().moved > 0);
        qInfo("%s, the longest gap %d ms", qPrintable(describe("we heard", we)), we.longestGapMs);
        qInfo("%s, the longest gap %d ms", qPrintable(describe("the phone heard", farSide)), farSide.longestGapMs);
        // Heard to the end of the talk (a side that stopped hearing would have a shorter tone), with no gap of
        // more than two seconds.
        QVERIFY2(we.isTone(PhoneTone) && we.seconds > TalkMs * 0.8 / 1000 && we.longestGapMs <= 2000,
                 qPrintable(describe("we heard", we)));
        QVERIFY2(farSide.isTone(OurTone) && farSide.seconds > TalkMs * 0.8 / 1000 && farSide.longestGapMs <= 2000,
                 qPrintable(describe("the phone heard", farSide)));
    }

private:
    // The call is up: once it has settled both sides talk for a while, the subscriber hangs up, and what each
    // side heard is judged.
    void talkHangUpAndJudge(const Screen &screen, const RigPhone &phone)
    {
        QTest::qWait(SettleMs);
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"), wav::SampleRate);
        QTest::qWait(TalkMs);
        const auto we = judgeHeard(speaker);
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(!m_app->app->state.InCall, 5000);
        verifyBothWays(we, tone::judge(phone.heard(), wav::SampleRate, OurTone));
    }

    // What the speaker played, judged; the recording stays beside the program's files.
    tone::Report judgeHeard(const SoundProbe::Listener &speaker)
    {
        const auto samples = SoundProbe::samplesOf(speaker.samples());
        wav::write(m_app->dir.filePath(QStringLiteral("heard-%1.wav").arg(++m_recordings)).toStdString(), samples);
        return tone::judge(samples, wav::SampleRate, PhoneTone);
    }

    int m_recordings = 0;
    std::unique_ptr<LocalProvider> m_provider;
    std::unique_ptr<SipRig> m_rig;
    std::unique_ptr<AppOnRig> m_app;
};

QV_TEST_MAIN(TestVoice)
#include "tst_voice.moc"
