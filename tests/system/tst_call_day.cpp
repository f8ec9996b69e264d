#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "support/app_on_rig.h"
#include "support/glitch_slack.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/provider_client.h"
#include "support/rig_caller.h"
#include "support/sip_rig.h"
#include "support/sound_probe.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>

namespace {

// What a subscriber does with one call.
enum class Call {
    Answered,         // dials a test number, talks, hangs up
    Fails,            // dials a number nobody has
    CancelledRinging, // dials the number that only rings and hangs up while it rings
    Accepted,         // a call rings in and is accepted; the caller hangs up
    Rejected,         // a call rings in and is rejected
    Missed,           // a call rings in and nobody answers
    TurnedAwayBusy,   // a call rings in during an answered outgoing call and is turned away
};

struct Step {
    Call call;
    QString number;  // dialled, for outgoing calls
    QString balance; // after the call, for calls that cost
};

// Ready for the next call: the dial button back, the call timer stopped.
bool buttonsIdle(const Screen &screen)
{
    return screen.shown("Picture6") && !screen.shown("Picture13") && !screen.timer("CallTimer")->isActive();
}
// Ready for the next call, the call labels put away.
bool idle(const Screen &screen)
{
    return buttonsIdle(screen) && !screen.shown("lblDuration") && !screen.shown("lblDestName") &&
           !screen.shown("lblRate");
}

QPointer<QWidget> incomingWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmIncoming") && window->isVisible())
            return window;
    }
    return nullptr;
}

// The speaker and microphone at full level, so that the echo of every call is heard.
void fullLevels(AppOnRig &f)
{
    f.app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
    f.app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
}

void clickOn(QWidget *window, const char *name)
{
    QTest::mouseClick(window->findChild<QWidget *>(QLatin1String(name)), Qt::LeftButton);
}

} // namespace

// A working day of calls in one login: every kind of call, in mixed order, each leaving the window ready for
// the next.
class TestCallDay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyKindOfCallInOneLogin()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        fullLevels(f);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QVERIFY(f.app->window.isVisible());
        const Screen screen{f.app->window};
        const ProcessState &state = f.app->state;

        const QList<Step> day = {
            {Call::Answered, QStringLiteral("9000"), QStringLiteral("24.99")},
            {Call::Accepted, {}, {}},
            {Call::Fails, QStringLiteral("5555"), {}},
            {Call::Rejected, {}, {}},
            {Call::CancelledRinging, QStringLiteral("9008"), {}},
            {Call::Answered, QStringLiteral("9001"), QStringLiteral("24.94")},
            {Call::Missed, {}, {}},
            {Call::TurnedAwayBusy, QStringLiteral("9000"), QStringLiteral("24.93")},
            {Call::Accepted, {}, {}},
            {Call::Answered, QStringLiteral("9000"), QStringLiteral("24.92")},
        };
        int index = 0;
        for (const Step &step : day) {
            ++index;
            qInfo("call %d", index);
            switch (step.call) {
            case Call::Answered:
                answered(screen, step, [] {});
                break;
            case Call::TurnedAwayBusy:
                answered(screen, step, [&] {
                    RigCaller caller(1000);
                    QTRY_VERIFY_WITH_TIMEOUT(caller.finished(), 10000);
                    QVERIFY(caller.succeeded());
                    QVERIFY(!incomingWindow());
                    QVERIFY(f.logText().contains(QStringLiteral(":Missed Call From - Rig Caller \n")));
                    // The call in progress goes on as it was.
                    QCOMPARE(screen.text("lblmsg"), QStringLiteral("Connected to: ") + step.number);
                    QVERIFY(screen.timer("CallTimer")->isActive());
                    QVERIFY(state.InCall && state.CallConnected && !state.IncomingCall);
                });
                break;
            case Call::Fails:
                screen.dial(step.number);
                QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"),
                                          QStringLiteral("Call Failed: Unable to contact server (4034)"), 10000);
                // A call that never connected leaves what was looked up for it on show.
                QTRY_VERIFY(buttonsIdle(screen));
                QVERIFY(!state.InCall);
                QVERIFY(!screen.shown("QProGIF1") && !screen.timer("BalUpdateTimer")->isActive());
                break;
            case Call::CancelledRinging:
                screen.dial(step.number);
                QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ringing"), 10000);
                QVERIFY(screen.shown("Picture13") && !screen.shown("Picture6"));
                screen.click("Picture13");
                QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected"), 10000);
                QTRY_VERIFY(idle(screen));
                QVERIFY(!screen.shown("QProGIF1") && !screen.timer("BalUpdateTimer")->isActive());
                break;
            case Call::Accepted: {
                RigCaller caller(2000);
                QTRY_VERIFY_WITH_TIMEOUT(incomingWindow(), 10000);
                QCOMPARE(incomingWindow()->findChild<QLabel *>(QStringLiteral("lblIncomingCall"))->text(),
                         QStringLiteral("Incoming Call From Rig Caller "));
                clickOn(incomingWindow(), "picAccept_P");
                QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: Rig Caller "), 5000);
                QVERIFY(!incomingWindow());
                QCOMPARE(screen.text("lblDestName"), QStringLiteral("Incoming Call"));
                QCOMPARE(screen.text("lblRate"), QStringLiteral("Rate Per Minute: N/A"));
                QVERIFY(screen.shown("Picture13") && screen.timer("CallTimer")->isActive());
                QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected"), 10000);
                QVERIFY(idle(screen));
                QVERIFY(!screen.timer("BalUpdateTimer")->isActive());
                QTRY_VERIFY_WITH_TIMEOUT(caller.succeeded(), 5000);
                break;
            }
            case Call::Rejected: {
                RigCaller caller(2000);
                QTRY_VERIFY_WITH_TIMEOUT(incomingWindow(), 10000);
                clickOn(incomingWindow(), "picReject_P");
                QTRY_VERIFY(!incomingWindow());
                QTRY_VERIFY_WITH_TIMEOUT(caller.succeeded(), 10000);
                QTRY_VERIFY_WITH_TIMEOUT(!state.InCall, 5000);
                QVERIFY(idle(screen) && !state.IncomingCall);
                break;
            }
            case Call::Missed: {
                RigCaller caller(2000);
                QTRY_VERIFY_WITH_TIMEOUT(incomingWindow(), 10000);
                // The ring's fifteen seconds pass quicker here (tst_calls waits one out in full).
                incomingWindow()->findChild<QTimer *>(QStringLiteral("TimerPrompt"))->setInterval(100);
                QTRY_VERIFY_WITH_TIMEOUT(!incomingWindow(), 20000);
                QTRY_VERIFY_WITH_TIMEOUT(caller.succeeded(), 10000);
                QTRY_VERIFY_WITH_TIMEOUT(!state.InCall, 5000);
                QVERIFY(idle(screen) && !state.IncomingCall);
                break;
            }
            }
            if (QTest::currentTestFailed()) {
                qWarning("failed at call %d", index);
                return;
            }
        }
        QCOMPARE(screen.text("lblBalance"), day.last().balance);
        QCOMPARE(f.logText().count(QStringLiteral(":Missed Call From - Rig Caller \n")), 2);
    }

    // However the program ends during a call, the far end hears the hang-up, the provider prices the call and
    // the registrar hears the line go.
    void leavingDuringACallHangsUpAndUnregisters_data()
    {
        QTest::addColumn<bool>("bySystem");
        QTest::newRow("Exit") << false;
        QTest::newRow("the system ends the program") << true;
    }
    void leavingDuringACallHangsUpAndUnregisters()
    {
        QFETCH(bool, bySystem);
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        fullLevels(f);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        const Screen screen{f.app->window};
        screen.dial(QStringLiteral("9000"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(screen.callTimerAt("00:00:02"), 10000);
        QVERIFY(!rig.registrarLog().contains(QStringLiteral("unregistered 1001")));

        QSignalSpy unloaded(&f.app->window, &Pelorin1::unloaded);
        MessageBoxWatch answers;
        if (bySystem)
            std::raise(SIGTERM);
        else
            screen.click("Picture40");
        QVERIFY(unloaded.wait(5000));
        QCOMPARE(answers.shown, bySystem ? QStringList() : QStringList{QStringLiteral("Do you want to exit?")});
        QVERIFY(rig.registrarLog().contains(QStringLiteral("unregistered 1001")));
        const XmlAnswer detail = LastCallOf(provider);
        QCOMPARE(detail.text("//last_call/destination_name"), QStringLiteral("Echo Test"));
        QCOMPARE(detail.text("//last_call/cost"), QStringLiteral("0.01"));
        QVERIFY(detail.text("//last_call/duration").toInt() >= 2);
        QVERIFY(f.logText().contains(QStringLiteral("QUORVANE PC DIALER STOPPED")));
    }

    // An encryption server that restarts forgets the line's path; the line registers through it again on its
    // own, and calls work both ways.
    void lineRegistersAgainWhenTheEncryptionServerRestarts()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        fullLevels(f);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QVERIFY(f.app->window.isVisible());
        const Screen screen{f.app->window};
        const auto registrations = [&] {
            return rig.registrarLog().count(QStringLiteral("registered 1001 from"));
        };
        const int before = registrations();
        QVERIFY(before >= 1);

        rig.restartEncryptionServer(45062);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(registrations() > before, 10000);
        qInfo("registered again %lld ms after the restart", clock.elapsed());

        RigCaller caller(1000);
        QTRY_VERIFY_WITH_TIMEOUT(incomingWindow(), 10000);
        clickOn(incomingWindow(), "picAccept_P");
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: Rig Caller "), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(caller.succeeded(), 5000);
        answered(screen, {Call::Answered, QStringLiteral("9000"), QStringLiteral("24.99")}, [] {});
    }

private:
    // An outgoing call that the far end answers; during it, whatever else the step does; then the hang-up and
    // the last call's detail.
    template <typename During> void answered(const Screen &screen, const Step &step, During during)
    {
        screen.dial(step.number);
        QVERIFY(screen.shown("Picture13") && !screen.shown("Picture6"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: ") + step.number, 10000);
        QVERIFY(screen.text("lblDestName").startsWith(QStringLiteral("Country: ")));
        QVERIFY(screen.text("lblRate").startsWith(QStringLiteral("Rate Per Minute: 0.0")));
        // The far end returns what it hears: the default microphone's tone comes back, whole, in every call.
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"), wav::SampleRate);
        QTRY_VERIFY_WITH_TIMEOUT(screen.callTimerAt("00:00:01"), 10000);
        QTest::qWait(2500);
        const QByteArray heard = speaker.samples();
        const tone::Report echo = tone::judge(SoundProbe::samplesOf(heard), wav::SampleRate, 440);
        QVERIFY2(echo.isTone(440) && echo.seconds > 0.5 && echo.dropouts <= 2 * GlitchSlack &&
                     echo.phaseBreaks <= 4 * GlitchSlack,
                 qPrintable(QStringLiteral("%1 s of %2 Hz, %3 dropouts, %4 phase breaks")
                                .arg(echo.seconds)
                                .arg(echo.frequency)
                                .arg(echo.dropouts)
                                .arg(echo.phaseBreaks)));
        during();
        if (QTest::currentTestFailed())
            return;
        screen.click("Picture13");
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected. Getting last call data"), 5000);
        QVERIFY(idle(screen));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ready..."), 10000);
        QVERIFY(screen.shown("fraLastcallDetail"));
        QCOMPARE(screen.text("lblLastCallDetailHeader"), QStringLiteral("Last Call Detail"));
        QVERIFY(screen.text("lblLastcallDuration").startsWith(QStringLiteral("Duration 00:00:")));
        QCOMPARE(screen.text("lblBalance"), step.balance);
        QVERIFY(!screen.timer("BalUpdateTimer")->isActive() && !screen.shown("QProGIF1"));
    }
};

QV_TEST_MAIN(TestCallDay)
#include "tst_call_day.moc"
