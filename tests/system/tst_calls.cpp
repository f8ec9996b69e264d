#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "services/call_rates.h"
#include "support/app_on_rig.h"
#include "support/glitch_slack.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/mapped_libraries.h"
#include "support/notification_server.h"
#include "support/rig_caller.h"
#include "support/sip_rig.h"
#include "support/sound_probe.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>

#include <thread>

namespace {

// A steady tone the chosen microphone says: neither the default microphone's 440 Hz nor anything else on the
// test's sound server.
constexpr double VoiceTone = 700;

QString writeVoiceTone(const QString &path)
{
    std::vector<int16_t> samples;
    wav::appendTone(samples, VoiceTone, 0, 4000, 8000);
    wav::write(path.toStdString(), samples);
    return path;
}

// Presses a picture key of the dial pad by its character.
void pressKey(const Screen &screen, char character)
{
    static const QString keys = QStringLiteral("123456789*0#");
    static const char *const names[] = {"Picture20_P", "Picture21_P", "Picture22_P", "Picture25_P",
                                        "Picture26_P", "Picture27_P", "Picture30_P", "Picture31_P",
                                        "Picture32_P", "Picture35_P", "Picture36_P", "Picture37_P"};
    screen.click(names[keys.indexOf(QLatin1Char(character))]);
}

} // namespace

// Calls through the whole program on the rig: the window, the API, the engine, the encryption server, the
// registrar and the far ends.
class TestCalls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_notifications.start()); }
    void init()
    {
        m_notifications.shown.clear();
        m_notifications.closed.clear();
    }

    // The call runs on the test's sound server: the voice goes in through the "Quorvane Voice" microphone and
    // the far end is heard on the "Quorvane Headset", the devices chosen in the settings, until the headset is
    // unplugged in the middle of the call.
    void echoCallConnectsCountsEchoesAndEndsWithTheLastCallDetail()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        QTemporaryDir audio;
        const QString spoken = writeVoiceTone(audio.filePath(QStringLiteral("voice.wav")));
        AppOnRig f(provider);
        f.app->store.WriteSetting(QStringLiteral("AUDIO_RECORDING_NAME"), QStringLiteral("Quorvane Voice"));
        f.app->store.WriteSetting(QStringLiteral("AUDIO_PLAYBACK_NAME"), QStringLiteral("Quorvane Headset"));
        f.app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
        f.app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        // Nothing of the engine is loaded before the first login.
        QCOMPARE(mappedLibraries(QStringLiteral("liblinphone")), QStringList());
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        const Screen screen{w};
        QVERIFY(w.isVisible());

        QTest::keyClicks(screen.box(), QStringLiteral("9000"));
        QCOMPARE(screen.box()->text(), QStringLiteral("9000"));
        screen.click("Picture6");
        QVERIFY(f.app->state.InCall);
        QVERIFY(screen.shown("Picture13") && !screen.shown("Picture6"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
        QCOMPARE(screen.text("lblDestName"), QStringLiteral("Country: Echo Test"));
        QCOMPARE(screen.text("lblRate"), QStringLiteral("Rate Per Minute: 0.0100"));
        // The test's deployment shows what the balance buys at that rate.
        const QString balance = screen.text("lblBalance");
        QVERIFY(!MaxMinutesAt(balance, QStringLiteral("0.0100")).isEmpty());
        QCOMPARE(screen.text("lblMaxDuration"),
                 QStringLiteral("Max Mins: ") + MaxMinutesAt(balance, QStringLiteral("0.0100")));
        QTRY_VERIFY_WITH_TIMEOUT(screen.callTimerAt("00:00:02"), 10000);

        // Digits pressed on the connected call go to the far end as tones and into the box.
        pressKey(screen, '4');
        QTest::qWait(300);
        pressKey(screen, '#');
        QCOMPARE(screen.box()->text(), QStringLiteral("90004#"));
        // The far end echoes the digits' telephone events with the rest of the media: they went there and came
        // back, and the program logs each digit it receives (event 9000, the digit's character code).
        QTRY_VERIFY_WITH_TIMEOUT(
            f.logText().contains(QStringLiteral(":ResponseDesc, intCode = 9000, intCause = %1\n").arg(int('4'))),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.logText().contains(QStringLiteral(":ResponseDesc, intCode = 9000, intCause = %1\n").arg(int('#'))),
            10000);
        QVERIFY(screen.timer("CallTimer")->isActive());

        // The voice lasts 4 s: the call stays up until all of it has gone there and back.
        const SoundProbe::Listener headset(QStringLiteral("quorvane_headset.monitor"), wav::SampleRate);
        QProcess voice;
        voice.start(QStringLiteral("paplay"),
                    {QStringLiteral("--device=quorvane_voice_feed"), QStringLiteral("--latency-msec=20"), spoken});
        QTRY_COMPARE_WITH_TIMEOUT(voice.state(), QProcess::NotRunning, 10000);
        // Counted once the echo has come back and gone quiet again, however long the way there and back took.
        const auto judged = [&headset] {
            return tone::judge(SoundProbe::samplesOf(headset.samples()), wav::SampleRate, VoiceTone);
        };
        QTRY_VERIFY_WITH_TIMEOUT(judged().seconds > 3 && SoundProbe::peak(headset.samples().right(1600)) < 300, 10000);
        const QByteArray echoed = headset.samples();
        // The engine has rated the call by now: the indicator beside the timer shows it, loss and jitter on hover.
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("lblCallQuality"), 5000);
        QVERIFY2(QRegularExpression(QStringLiteral("^(Good|Fair|Poor) [0-5]\\.\\d$"))
                     .match(screen.text("lblCallQuality"))
                     .hasMatch(),
                 qPrintable(screen.text("lblCallQuality")));
        QVERIFY(screen.label("lblCallQuality")->toolTip().contains(QStringLiteral("\nLoss ")));
        QVERIFY(screen.label("lblCallQuality")->toolTip().contains(QStringLiteral("\nLate ")));

        // The headset is unplugged: the call goes on, heard on the default speaker, and comes back to the
        // headset when it is plugged in again.
        QVERIFY(SoundProbe::unplug(QStringLiteral("quorvane_headset")));
        QTRY_VERIFY(f.logText().contains(
            QStringLiteral("Sound playback device \"Quorvane Headset\" is gone, using the default device")));
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"));
        voice.start(QStringLiteral("paplay"),
                    {QStringLiteral("--device=quorvane_voice_feed"), QStringLiteral("--latency-msec=20"), spoken});
        QTRY_VERIFY_WITH_TIMEOUT(speaker.peak() > 500, 8000);
        QVERIFY(f.app->state.InCall);
        QCOMPARE(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"));
        QVERIFY(SoundProbe::plugIn(QStringLiteral("quorvane_headset"), QStringLiteral("Quorvane Headset")));
        QTRY_VERIFY(
            f.logText().contains(QStringLiteral("Sound playback device \"Quorvane Headset\" is back and in use")));
        QTRY_COMPARE_WITH_TIMEOUT(voice.state(), QProcess::NotRunning, 10000);

        screen.click("Picture13");
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected. Getting last call data"), 5000);
        QVERIFY(!f.app->state.InCall);
        QVERIFY(screen.shown("Picture6") && !screen.shown("Picture13"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Ready..."), 10000);
        QVERIFY(screen.shown("fraLastcallDetail"));
        QCOMPARE(screen.text("lblLastCallDetailHeader"), QStringLiteral("Last Call Detail"));
        QCOMPARE(screen.text("lblLastCallCost"), QStringLiteral("Cost 0.01"));
        QCOMPARE(screen.text("lblLastcallDestination"), QStringLiteral("Country Echo Test"));
        QVERIFY(screen.text("lblLastcallDuration").startsWith(QStringLiteral("Duration 00:00:")));
        QCOMPARE(screen.text("lblBalance"), QStringLiteral("24.99"));
        QVERIFY(!screen.timer("BalUpdateTimer")->isActive());

        // What came back is the chosen microphone's tone, whole (the far end returns what it hears).
        const tone::Report came = tone::judge(SoundProbe::samplesOf(echoed), wav::SampleRate, VoiceTone);
        qInfo("echo: %.1f s of %.0f Hz, %d dropouts, %d phase breaks", came.seconds, came.frequency, came.dropouts,
              came.phaseBreaks);
        QVERIFY2(came.isTone(VoiceTone) && came.seconds > 3, qPrintable(QString::number(came.frequency)));
        QVERIFY(came.dropouts <= 2 * GlitchSlack && came.phaseBreaks <= 4 * GlitchSlack);
        // An audio-only engine: no media plugin brought a second Qt into the process, and the media library's
        // video, picture and recording libraries are stand-ins, so that nothing they link is loaded either.
        QCOMPARE(mappedLibraries(QStringLiteral("libQt5")), QStringList());
        for (const char *standIn : {"libavcodec.so", "libvpx.so", "libZXing.so", "libGLEW.so", "libbcmatroska2.so"}) {
            const QStringList mapped = mappedLibraries(QLatin1String(standIn));
            QCOMPARE(mapped.size(), 1);
            QVERIFY2(mapped.first().contains(QLatin1String("/engine-stand-ins/")), qPrintable(mapped.first()));
        }
        for (const char *linkedByVideo : {"libx265", "librsvg", "libdav1d", "libswresample"})
            QCOMPARE(mappedLibraries(QLatin1String(linkedByVideo)), QStringList());
    }

    void incomingCallRingsIsAcceptedAndEndsWithTheCaller()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        const Screen screen{w};
        QVERIFY(w.isVisible());

        RigCaller caller(3000);
        QTRY_VERIFY_WITH_TIMEOUT(f.app->host.incomingWindow(), 10000);
        frmIncoming *incoming = f.app->host.incomingWindow();
        QVERIFY(incoming->isVisible());
        QCOMPARE(incoming->lblIncomingCall->text(), QStringLiteral("Incoming Call From Rig Caller "));
        QVERIFY(f.app->state.InCall && f.app->state.IncomingCall);
        // The desktop shows the call too; a click on the notification brings the incoming window forward.
        QTRY_COMPARE(m_notifications.summaries(), QStringList{QStringLiteral("Incoming call: Rig Caller ")});
        QCOMPARE(m_notifications.shown.first().actions.value(0), QStringLiteral("default"));
        w.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &w);
        m_notifications.click(m_notifications.shown.first().id);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(incoming));
        QTest::mouseClick(incoming->findChild<QWidget *>(QStringLiteral("picAccept_P")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: Rig Caller "), 5000);
        QVERIFY(!f.app->host.incomingWindow());
        QCOMPARE(screen.text("lblDestName"), QStringLiteral("Incoming Call"));
        QCOMPARE(screen.text("lblRate"), QStringLiteral("Rate Per Minute: N/A"));
        QVERIFY(screen.shown("Picture13"));
        QTRY_COMPARE(m_notifications.closed, QList<uint>{m_notifications.shown.first().id});

        // The caller hangs up.
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Disconnected"), 10000);
        QVERIFY(!f.app->state.InCall && !f.app->state.IncomingCall);
        QVERIFY(screen.shown("Picture6"));
        QVERIFY(!screen.timer("BalUpdateTimer")->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(caller.finished(), 5000);
        QCOMPARE(caller.sipp.exitCode(), 0);
    }

    // A link handed over by another start before the login waits for the line; after the login the number is
    // in the box and the call goes only when the user says yes. A link that holds no number is refused with the
    // reason, and a question answered no dials nothing.
    void linksAreDialledAfterAsking()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        // Kept in the tray after the login, where there is one: the link's question brings the window out.
        f.app->store.WriteSetting(QStringLiteral("START_HIDDEN"), QStringLiteral("1"));
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        const auto handOver = [&f](const QString &link) {
            SingleInstance second(f.app->options.programFolder, f.app->options.instanceName);
            QVERIFY(!second.claim());
            bool acknowledged = false;
            std::thread asker([&] { acknowledged = second.activateRunningInstance(5000, link); });
            QTRY_VERIFY_WITH_TIMEOUT(acknowledged, 5000);
            asker.join();
        };
        Pelorin1 &w = f.app->window;
        const Screen screen{w};
        {
            MessageBoxWatch answers(QStringLiteral("cmdYes"));
            handOver(QStringLiteral("tel:+90-00"));
            QTRY_COMPARE(f.app->links.waitingNumber(), QStringLiteral("9000"));
            QTest::qWait(300);
            QVERIFY(answers.shown.isEmpty());
            f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
            QTRY_COMPARE_WITH_TIMEOUT(answers.shown, QStringList{QStringLiteral("Call 9000?")}, 10000);
            QVERIFY(w.isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
            screen.click("Picture13");
            QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 10000);

            handOver(QStringLiteral("sip:alice@example.com"));
            QTRY_COMPARE(answers.shown.size(), 2);
            QCOMPARE(answers.shown.last(),
                     QStringLiteral("This link cannot be dialled: \"alice\" is not a phone number."));
        }
        MessageBoxWatch declined(QStringLiteral("cmdNo"));
        const QString status = screen.text("lblmsg");
        handOver(QStringLiteral("tel:9001"));
        QTRY_COMPARE(declined.shown, QStringList{QStringLiteral("Call 9001?")});
        QCOMPARE(screen.box()->text(), QStringLiteral("9001"));
        QTest::qWait(500);
        QCOMPARE(screen.text("lblmsg"), status);
        QVERIFY(!f.app->state.InCall);
    }

    // A spending limit below one minute's cost at the number's rate ends the call as it connects, saying why;
    // the limit set on the Settings tab is kept in the settings.
    void spendingLimitEndsTheCall()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        w.SelectTab(6);
        auto *limit = w.findChild<QLineEdit *>(QStringLiteral("txtSpendingLimit"));
        QVERIFY(limit && limit->isVisible());
        {
            MessageBoxWatch refused;
            limit->setText(QStringLiteral("0.001"));
            Q_EMIT limit->editingFinished();
            QTRY_COMPARE(refused.shown,
                         QStringList{QStringLiteral("A spending limit is an amount above zero, such as 5 or 2.50.")});
            QCOMPARE(limit->text(), QString());
        }
        limit->setText(QStringLiteral("0.01"));
        Q_EMIT limit->editingFinished();
        QCOMPARE(f.app->store.ReadSetting(QStringLiteral("SPENDING_LIMIT")), QStringLiteral("0.01"));
        {
            // A refused amount puts back the limit in force, which stays kept.
            MessageBoxWatch refused;
            limit->setText(QStringLiteral("-3"));
            Q_EMIT limit->editingFinished();
            QTRY_COMPARE(refused.shown.size(), 1);
            QCOMPARE(limit->text(), QStringLiteral("0.01"));
            QCOMPARE(f.app->store.ReadSetting(QStringLiteral("SPENDING_LIMIT")), QStringLiteral("0.01"));
        }
        auto *startHidden = w.findChild<QCheckBox *>(QStringLiteral("chkStartHidden"));
        QVERIFY(startHidden && startHidden->isVisible() && !startHidden->isChecked());
        startHidden->click();
        QCOMPARE(f.app->store.ReadSetting(QStringLiteral("START_HIDDEN")), QStringLiteral("1"));
        startHidden->click();
        QCOMPARE(f.app->store.ReadSetting(QStringLiteral("START_HIDDEN")), QStringLiteral("0"));
        w.SelectTab(0);
        const Screen screen{w};
        MessageBoxWatch answers;
        screen.dial(QStringLiteral("9001"));
        QTRY_COMPARE_WITH_TIMEOUT(
            answers.shown,
            QStringList{QStringLiteral("The call was ended: it reached your spending limit of 0.01 per call.")}, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 5000);
        QVERIFY(f.logText().contains(QStringLiteral(":Call Ended At The Spending Limit Of 0.01\n")));
    }

    // The line test measures every encryption server, finds the silent ones, moves the line off the one that
    // went away after the login to the best that answers, proves it with an echo call and keeps it first.
    void lineTestMovesTheLineToTheBestServer()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        rig.startGateway(45070);
        rig.startWrongKeyGateway(45068);
        provider.set(QStringLiteral("encryption_servers"),
                     QStringLiteral("sip:127.0.0.1:45070,sip:127.0.0.1:45068,sip:127.0.0.1:45062"));
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QVERIFY(f.app->window.isVisible());
        QCOMPARE(f.app->state.EncryptionServers.value(0), QStringLiteral("127.0.0.1:45070"));
        rig.stopGateway(45070);
        Pelorin1 &w = f.app->window;
        w.SelectTab(6);
        auto *test = w.findChild<QPushButton *>(QStringLiteral("cmdTestLine"));
        auto *report = w.findChild<QTextBrowser *>(QStringLiteral("lblLineTest"));
        QVERIFY(test && report && test->isVisible() && test->isEnabled());
        QTest::mouseClick(test, Qt::LeftButton);
        QVERIFY(!test->isEnabled());
        QTRY_VERIFY(report->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(f.app->state.CallConnected, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 15000);
        QVERIFY(!f.app->state.InCall);
        const QStringList lines = report->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(1), QStringLiteral("  127.0.0.1:45070: no answer"));
        QCOMPARE(lines.value(2), QStringLiteral("  127.0.0.1:45068: no answer"));
        QVERIFY2(lines.value(3).startsWith(QStringLiteral("  127.0.0.1:45062: ")) &&
                     lines.value(3).endsWith(QStringLiteral(" ms (best)")),
                 qPrintable(lines.value(3)));
        QCOMPARE(lines.value(4), QStringLiteral("Registered through 127.0.0.1:45062."));
        QCOMPARE(lines.value(5), QStringLiteral("Echo call to 9000, 5 seconds:"));
        QVERIFY2(QRegularExpression(QStringLiteral("^  round trip [0-9.]+ ms( \\(handshake\\))?, loss [0-9.]+ %, "
                                                   "jitter buffer [0-9.]+ ms$"))
                     .match(lines.value(6))
                     .hasMatch(),
                 qPrintable(lines.value(6)));
        QVERIFY2(lines.value(7).startsWith(QStringLiteral("  quality ")), qPrintable(lines.value(7)));
        QCOMPARE(lines.value(8), QStringLiteral("127.0.0.1:45062 comes first at the next login."));
        QCOMPARE(f.app->state.EncryptionServers.value(0), QStringLiteral("127.0.0.1:45062"));
        QCOMPARE(f.app->store.ReadSetting(QStringLiteral("PREFERRED_ENCRYPTION_SERVER")),
                 QStringLiteral("127.0.0.1:45062"));
        // The line lives on through the new server: a second call connects.
        w.SelectTab(0);
        const Screen screen{w};
        screen.dial(QStringLiteral("9000"));
        QTRY_VERIFY2_WITH_TIMEOUT(f.app->state.CallConnected, qPrintable(f.logText().right(4000)), 15000);
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 5000);
    }

    // A contact is found by a search and dialled from the Contacts tab the ordinary way; its name shows under the
    // pad and in the last call's detail; a contact who calls is named on the incoming window.
    void contactsAreDialledAndNamed()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        QVERIFY(w.isVisible());
        QVERIFY(f.app->contactBook->add({0, QStringLiteral("Echo Desk"), QStringLiteral("9000"), {}}));
        QVERIFY(f.app->contactBook->add({0, QStringLiteral("Second Line"), QStringLiteral("1002"), {}}));
        w.SelectTab(1);
        auto *search = w.findChild<QLineEdit *>(QStringLiteral("txtContactSearch"));
        QVERIFY(search && search->isVisible());
        QTest::keyClicks(search, QStringLiteral("echo"));
        QTest::keyClick(search, Qt::Key_Return);
        const Screen screen{w};
        QCOMPARE(w.CurrentTab(), 0);
        QCOMPARE(screen.box()->text(), QStringLiteral("9000"));
        QCOMPARE(screen.text("lblContactHint"), QStringLiteral("Echo Desk"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 15000);
        // A call shorter than a second has no detail to fetch.
        QTRY_VERIFY_WITH_TIMEOUT(f.app->state.CallSeconds >= 2, 5000);
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(screen.shown("fraLastcallDetail") && screen.shown("lblLastCallCost"), 15000);
        QCOMPARE(screen.text("lblLastCallName"), QStringLiteral("Contact Echo Desk"));

        RigCaller caller(3000);
        QTRY_VERIFY_WITH_TIMEOUT(f.app->host.incomingWindow(), 10000);
        frmIncoming *incoming = f.app->host.incomingWindow();
        QCOMPARE(incoming->lblIncomingCall->text(), QStringLiteral("Incoming Call From Rig Caller "));
        QVERIFY(incoming->lblCallerName->isVisible());
        QCOMPARE(incoming->lblCallerName->text(), QStringLiteral("Second Line"));
        QTest::mouseClick(incoming->findChild<QWidget *>(QStringLiteral("picReject_P")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(caller.finished(), 10000);
    }

    // The registrar refuses a call of an account without credit (402): Add Funds opens with the coupon box ready,
    // and after the recharge the program offers the same number again, which then goes through.
    void callRefusedForCreditRecoversInPlace()
    {
        LocalProvider provider(1);
        provider.setBalance(QStringLiteral("1001"), QStringLiteral("0"));
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        Pelorin1 &w = f.app->window;
        QVERIFY(w.isVisible());
        const Screen screen{w};
        MessageBoxWatch answers;
        screen.dial(QStringLiteral("9000"));
        QTRY_COMPARE_WITH_TIMEOUT(w.CurrentTab(), 4, 10000);
        QCOMPARE(answers.shown, QStringList{QStringLiteral("Your balance does not cover a call to 9000. Recharge "
                                                           "here, and the program offers the call again.")});
        QVERIFY(!f.app->state.InCall);
        QVERIFY(screen.text("lblmsg").startsWith(QStringLiteral("Call Failed: ")));
        auto *coupon = w.findChild<QLineEdit *>(QStringLiteral("txtRechargeCoupon"));
        QTRY_COMPARE(w.focusWidget(), static_cast<QWidget *>(coupon));
        QVERIFY(f.logText().contains(QStringLiteral(":Call Refused For Credit: 9000\n")));

        // A coupon the provider refuses is said so, and no call is offered.
        QTest::keyClicks(coupon, QStringLiteral("QV-NONE-0000"));
        QTest::keyClick(coupon, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 2, 10000);
        QVERIFY2(answers.shown.last().contains(QStringLiteral("Invalid or used coupon")),
                 qPrintable(answers.shown.last()));
        QTest::qWait(200);
        QCOMPARE(answers.shown.size(), 2);
        coupon->clear();
        QTest::keyClicks(coupon, QStringLiteral("QV-TEN-0001"));
        QTest::keyClick(coupon, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(answers.shown.size(), 4, 10000);
        QCOMPARE(answers.shown.last(), QStringLiteral("Your account is recharged. Call 9000 again?"));
        QTRY_COMPARE_WITH_TIMEOUT(screen.text("lblmsg"), QStringLiteral("Connected to: 9000"), 10000);
        QCOMPARE(w.CurrentTab(), 0);
        screen.click("Picture13");
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 10000);
    }

    void unansweredCallBecomesAMissedCall()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QVERIFY(f.app->window.isVisible());

        RigCaller caller(1000);
        QTRY_VERIFY_WITH_TIMEOUT(f.app->host.incomingWindow(), 10000);
        QPointer<frmIncoming> incoming = f.app->host.incomingWindow();
        QElapsedTimer ringing;
        ringing.start();
        QTRY_VERIFY_WITH_TIMEOUT(!incoming, 20000);
        qInfo("the unanswered call rang for %lld ms", ringing.elapsed());
        QVERIFY(ringing.elapsed() >= 14000);
        QVERIFY(f.logText().contains(QStringLiteral(":Missed Call From - Rig Caller \n")));
        QTRY_COMPARE(m_notifications.summaries(), (QStringList{QStringLiteral("Incoming call: Rig Caller "),
                                                               QStringLiteral("Missed call: Rig Caller ")}));
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->state.InCall, 5000);
        // The caller was turned away with 403 and its call ended there.
        QTRY_VERIFY_WITH_TIMEOUT(caller.finished(), 5000);
        QVERIFY(!f.app->state.IncomingCall);
    }

private:
    NotificationServer m_notifications;
};

QV_TEST_MAIN(TestCalls)
#include "tst_calls.moc"
