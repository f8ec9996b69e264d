/*
 * Drives the audio wizard and the dial pad's volume sliders against the test's sound server, then
 * checks what the server, the voice engine, the settings, the log and the message boxes end up
 * with. Each test builds an AudioFixture and starts the program. It then either opens the wizard
 * itself or, at a first start, uses whenWizardShows to act inside the wizard while startUp is
 * still running. Controls are found by object name with in(). Sound is checked through SoundProbe:
 * server volumes, peaks heard on a sink's monitor, and the recording file. Tests that change the
 * server's devices or volumes put them back, because the server keeps them for the tests after.
 */
#include "audio/audio_wizard.h"
#include "shell/application.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/fake_voice_engine.h"
#include "support/main_screen.h"
#include "support/sound_probe.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "support/window_test_options.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

// The test's sound server (tools/rig/sound-server.sh) has these devices.
namespace Device {
// Descriptions as shown in the wizard's boxes and in the engine's soundDevices, which the tests
// read as the playback device followed by the recording device.
const QString Speaker = QStringLiteral("Quorvane Speaker");
const QString Headset = QStringLiteral("Quorvane Headset");
// The recording device used when nothing is chosen; the recording test counts its 440 Hz tone in
// what was recorded.
const QString Tone = QStringLiteral("Sine source at 440 Hz");
} // namespace Device

namespace {

// The program as it wires itself on the test's sound server, with the real sound library and mixer, an
// engine that records what it is told, and no login window.
struct AudioFixture {
    // Keeps what the program hands to calls, read back as soundDevices after each device change.
    FakeVoiceEngine engine;
    QStringList played;
    FakeSecretStore secrets;
    QTemporaryDir dir;
    // Declared after dir, so the program is destroyed before its temporary folder is removed.
    std::unique_ptr<Application> app;

    // The levels at full scale by default, so that what is heard is loud enough to tell from silence (the test's
    // sound server keeps the volumes of the test before).
    explicit AudioFixture(const QMap<QString, QString> &settings = {
                              {QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO")}})
    {
        Application::Options options =
            windowTestOptions(dir, secrets, engine, played, QStringLiteral("quorvane-audio-test"));
        options.soundOutput = {};
        // Overrides the sound entries windowTestOptions set, loading the sound library from the
        // program's sound folder so that sound really reaches the test's server.
        options.soundLibrary = options.soundFolder + QStringLiteral("/libquorvane-sounds.so");
        app = std::make_unique<Application>(options);
        app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
        app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
        // Written after the defaults, so a map entry for SPK_LEVEL or MIC_LEVEL replaces the 100,
        // as with 30 and 70 in the level tests.
        for (auto it = settings.begin(); it != settings.end(); ++it)
            app->store.WriteSetting(it.key(), it.value());
    }
    QString setting(const QString &name) const { return app->store.ReadSetting(name); }
    QString logText() const { return DayLogText(app->log); }
    QString recordingPath() const { return app->audio.recordingPath; }

    // A wizard opened as from the Settings tab, without waiting for it.
    frmAudioWizard *openWizard()
    {
        // Makes the wizard behave as opened from the Settings tab; closing such a wizard leaves
        // AppExiting false, as the microphone test checks at its end.
        app->state.WizardFromSettings = true;
        auto *wizard = new frmAudioWizard(app->audio, &app->window);
        // So wizard->close() in the tests also frees it.
        wizard->setAttribute(Qt::WA_DeleteOnClose);
        wizard->show();
        wizard->load();
        return wizard;
    }
};

// Finds a named control anywhere under window. A missing one stops the whole run with qFatal
// rather than failing one check, since every caller uses the pointer at once.
template <typename T = QWidget> T *in(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("%s has no control %s", qPrintable(window->objectName()), name);
    return found;
}

void choose(QWidget *wizard, const char *list, const QString &device)
{
    auto *box = in<QComboBox>(wizard, list);
    const int index = box->findText(device);
    // A failing QVERIFY2 records the failure and returns from choose only; the calling test then
    // goes on with the box unchanged.
    QVERIFY2(index >= 0, qPrintable(device));
    box->setCurrentIndex(index);
}

void press(QWidget *wizard, const char *button)
{
    QTest::mouseClick(in(wizard, button), Qt::LeftButton);
}

QString caption(QWidget *wizard)
{
    // The microphone step's one button, whose caption shows which state that step is in.
    return in<QPushButton>(wizard, "cmd_AudioWizard_Step3_Play")->text();
}

// Runs the check once the start-up's wizard is up; it is closed afterwards whatever the check did, so that the
// start-up never waits for ever.
void whenWizardShows(std::function<void(QWidget *)> check)
{
    // Polling is needed because startUp does not return while its wizard is up, so the test cannot
    // act between the two. The timer has no parent; it frees itself with deleteLater once the
    // wizard is found.
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, check] {
        QWidget *wizard = findWindow(QStringLiteral("frmAudioWizard"));
        if (!wizard)
            return;
        // Stopped before check, because checks such as QTRY_VERIFY run the event loop and the
        // timer would otherwise fire again and run the check twice.
        poll->stop();
        poll->deleteLater();
        check(wizard);
        // Picture40 closes the wizard, as the microphone test also uses it; a check that already
        // closed or finished the wizard leaves nothing to click.
        if (QWidget *still = findWindow(QStringLiteral("frmAudioWizard")))
            QTest::mouseClick(in(still, "Picture40"), Qt::LeftButton);
    });
    poll->start();
}

} // namespace

class TestAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelsMoveTheVolumesOfTheSoundServer()
    {
        AudioFixture f({{QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO")},
                        {QStringLiteral("SPK_LEVEL"), QStringLiteral("30")},
                        {QStringLiteral("MIC_LEVEL"), QStringLiteral("70")}});
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        const Screen screen{f.app->window};
        QCOMPARE(screen.control<QSlider>("vcSLIDER1(0)")->value(), 30);
        QCOMPARE(screen.control<QSlider>("vcSLIDER1(1)")->value(), 70);
        // Nothing chosen yet: the server's default speaker and microphone, for calls too.
        QCOMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_speaker")), 19660);
        // Server volumes run to 65536 at full scale: the level 30 gives 19660 on the speaker and
        // 70 gives 45874 on the microphone, about 30% and 70% of it.
        QCOMPARE(SoundProbe::volume(QStringLiteral("source"), QStringLiteral("quorvane_mic")), 45874);
        // With nothing chosen, calls get the server's default speaker and the tone source.
        QCOMPARE(f.engine.soundDevices, QStringList({Device::Speaker, Device::Tone}));

        // 75 and 1 become 49151 and 655 on the server, again the level as a share of 65536.
        screen.control<QSlider>("vcSLIDER1(0)")->setValue(75);
        screen.control<QSlider>("vcSLIDER1(1)")->setValue(1);
        QCOMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_speaker")), 49151);
        QCOMPARE(SoundProbe::volume(QStringLiteral("source"), QStringLiteral("quorvane_mic")), 655);
        // The new level is in state at once, while the setting waits for the unload below.
        QCOMPARE(f.app->state.SpeakerLevel, qint16(75));
        // Saved when the program ends, not before.
        QCOMPARE(f.setting(QStringLiteral("SPK_LEVEL")), QStringLiteral("30"));
        f.app->window.unload();
        QCOMPARE(f.setting(QStringLiteral("SPK_LEVEL")), QStringLiteral("75"));
        QCOMPARE(f.setting(QStringLiteral("MIC_LEVEL")), QStringLiteral("1"));
    }

    // The sound server restarts: the next slider move finds it again, and both levels are set on it anew. A
    // server that stops answering holds a slider move no longer than the deadline (a second), and once it
    // answers again the levels move as before.
    void aSoundServerThatRestartsOrHangsIsLivedWith()
    {
        if (qEnvironmentVariable("QUORVANE_SOUND_SERVER") == QLatin1String("pipewire"))
            QSKIP("PipeWire's service runs as several processes; restarted and paused here only as PulseAudio");
        AudioFixture f({{QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO")},
                        {QStringLiteral("SPK_LEVEL"), QStringLiteral("30")},
                        {QStringLiteral("MIC_LEVEL"), QStringLiteral("70")}});
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        const Screen screen{f.app->window};
        PrivateSoundServer *server = PrivateSoundServer::current();
        QVERIFY(server);
        QVERIFY(server->restart());
        // After the restart the server is back at full volume, 65536; nothing is set on it again
        // until a slider moves.
        QCOMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_speaker")), 65536);
        screen.control<QSlider>("vcSLIDER1(0)")->setValue(75);
        QCOMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_speaker")), 49151);
        // Moving only the speaker slider also sets the microphone again, still at 70, which is
        // 45874.
        QCOMPARE(SoundProbe::volume(QStringLiteral("source"), QStringLiteral("quorvane_mic")), 45874);

        // While paused the server does not answer, so the slider move below waits on it until the
        // deadline.
        server->pause();
        QElapsedTimer held;
        held.start();
        screen.control<QSlider>("vcSLIDER1(0)")->setValue(20);
        const qint64 heldMs = held.elapsed();
        server->resume();
        // 2500 ms leaves room above the one-second deadline for a slow test machine.
        QVERIFY2(heldMs < 2500, qPrintable(QString::number(heldMs)));
        screen.control<QSlider>("vcSLIDER1(0)")->setValue(40);
        // QTRY_ because the server may take a moment to catch up after resume; 40 gives 26214.
        QTRY_COMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_speaker")), 26214);
    }

    void withoutASoundServerTheStartUpEndsWith4020()
    {
        // A socket path that does not exist keeps the sound library from reaching any server.
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent/quorvane-sound");
        AudioFixture f;
        MessageBoxWatch boxes;
        const AppLifecycle::Outcome outcome = f.app->startUp();
        // Restored before the checks: a failing QCOMPARE returns at once and would leave the
        // variable changed for the tests after.
        qputenv("PULSE_SERVER", server);
        QCOMPARE(outcome, AppLifecycle::Outcome::Ended);
        QCOMPARE(boxes.shown, QStringList(QStringLiteral("Unable to find speakers or microphone (4020)")));
        const QString log = f.logText();
        const QString line = QStringLiteral("Unable to find speakers or microphone (4020), ");
        const qsizetype at = log.indexOf(line);
        QVERIFY2(at >= 0, qPrintable(log));
        // The server's own reason follows.
        QVERIFY(!log.mid(at + line.size()).section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty());
    }

    void theFirstStartShowsTheWizardBeforeTheLoginAndClosingItEnds()
    {
        // An explicit empty map instead of the default, so AUDIO_WIZARD is unset and the start-up
        // takes the first-start path with the wizard.
        AudioFixture f(QMap<QString, QString>{});
        bool loginBeforeWizard = true;
        bool mainWindowBlocked = false;
        QString recording, playback;
        bool minimizable = true;
        whenWizardShows([&](QWidget *wizard) {
            loginBeforeWizard = f.app->window.loginWindow() != nullptr;
            mainWindowBlocked = QApplication::activeModalWidget() == wizard;
            minimizable = in<QWidget>(wizard, "Picture41")->isVisible();
            recording = in<QComboBox>(wizard, "cmb_AudioRecording")->currentText();
            playback = in<QComboBox>(wizard, "cmb_AudioPlayback")->currentText();
        });
        // Closing the wizard at the first start ends the program instead of going on to the login.
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Ended);
        QVERIFY(!loginBeforeWizard);
        QVERIFY(mainWindowBlocked);
        // Nothing else on screen could bring a minimised wizard back.
        QVERIFY(!minimizable);
        // Nothing chosen before: the first devices of each list.
        QCOMPARE(recording, Device::Tone);
        QCOMPARE(playback, Device::Speaker);
        QVERIFY(f.app->state.AppExiting);
        // Still unset, so the next start shows the wizard again.
        QCOMPARE(f.setting(QStringLiteral("AUDIO_WIZARD")), QString());
    }

    void finishingTheWizardAtTheFirstStartGoesOnAndIsRemembered()
    {
        AudioFixture f(QMap<QString, QString>{});
        whenWizardShows([](QWidget *wizard) {
            press(wizard, "cmd_AudioWizard_Step1_Next");
            press(wizard, "cmd_AudioWizard_Step2_Next");
            press(wizard, "cmd_AudioWizard_Step3_Next");
        });
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(!f.app->state.AppExiting);
        // Finishing all three steps writes NO both to the setting and to state, the same value the
        // fixture's default uses to start without the wizard.
        QCOMPARE(f.setting(QStringLiteral("AUDIO_WIZARD")), QStringLiteral("NO"));
        QCOMPARE(f.app->state.AudioWizardState, QStringLiteral("NO"));
    }

    void theSettingsLinkOpensTheWizardOverTheMainWindow()
    {
        AudioFixture f;
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        Pelorin1 &window = f.app->window;
        window.show();
        window.SelectTab(6);
        bool blockedMeanwhile = false;
        bool restoredByItsOwner = false;
        whenWizardShows([&](QWidget *wizard) {
            blockedMeanwhile = QApplication::activeModalWidget() == wizard;
            // Minimised over the main window, it comes back when the main window is activated.
            press(wizard, "Picture41");
            // If the press did not minimise it, restoredByItsOwner stays false and the check below
            // fails.
            if (!wizard->isMinimized())
                return;
            window.activateWindow();
            QTRY_VERIFY(!wizard->isMinimized());
            restoredByItsOwner = wizard->isVisible();
        });
        // The values set inside the check are read after click returns, which it does only once
        // the wizard has been shown and closed.
        Screen{window}.click("lblAudioWizC");
        QVERIFY(blockedMeanwhile);
        QVERIFY(restoredByItsOwner);
        // Closing a wizard from the settings returns to the main window; the program goes on.
        QVERIFY(window.isVisible() && !QApplication::activeModalWidget());
        QVERIFY(!f.app->state.AppExiting);
    }

    void theDeviceStepSavesTheChoiceAndTheTestSoundPlaysOnIt()
    {
        AudioFixture f;
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QWidget *wizard = f.openWizard();
        choose(wizard, "cmb_AudioPlayback", Device::Headset);
        // Listening starts before Next, which starts the test sound, so its first play is heard.
        const SoundProbe::Listener headset(QStringLiteral("quorvane_headset.monitor"));
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"));
        press(wizard, "cmd_AudioWizard_Step1_Next");

        QCOMPARE(f.setting(QStringLiteral("AUDIO_PLAYBACK_NAME")), Device::Headset);
        // The IDs are positions in the lists. Headset comes after Speaker in the playback list, so
        // its ID is 1, and the tone is first for recording, so 0.
        QCOMPARE(f.setting(QStringLiteral("AUDIO_PLAYBACK_ID")), QStringLiteral("1"));
        QCOMPARE(f.setting(QStringLiteral("AUDIO_RECORDING_NAME")), Device::Tone);
        QCOMPARE(f.setting(QStringLiteral("AUDIO_RECORDING_ID")), QStringLiteral("0"));
        // Calls and the program's sounds use it from now on.
        QCOMPARE(f.engine.soundDevices, QStringList({Device::Headset, Device::Tone}));
        QVERIFY(in<QFrame>(wizard, "frame_AudioWiz_Step2")->isVisible());
        auto *timer = in<QTimer>(wizard, "timerspk");
        QVERIFY(timer->isActive());
        // The test sound is tried on each tick of this 8000 ms timer while step 2 is shown.
        QCOMPARE(timer->interval(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(headset.peak() > 1000, 5000);
        // Nothing reaches the default speaker while the headset is chosen.
        QCOMPARE(speaker.peak(), 0);

        // The wizard's slider sets the chosen speaker's volume and moves the dial pad's slider with it.
        in<QSlider>(wizard, "vcSLIDER1(0)")->setValue(40);
        // 40 gives 26214 on the chosen headset rather than on the default speaker.
        QCOMPARE(SoundProbe::volume(QStringLiteral("sink"), QStringLiteral("quorvane_headset")), 26214);
        QCOMPARE(Screen{f.app->window}.control<QSlider>("vcSLIDER1(0)")->value(), 40);
        // Back to full, because the server keeps this volume for later tests.
        in<QSlider>(wizard, "vcSLIDER1(0)")->setValue(100);

        press(wizard, "cmd_AudioWizard_Step2_Back");
        QVERIFY(!timer->isActive());
        QCOMPARE(in<QComboBox>(wizard, "cmb_AudioPlayback")->currentText(), Device::Headset);
        wizard->close();
    }

    void theMicrophoneStepRecordsPlaysBackAndDeletesTheRecording()
    {
        AudioFixture f;
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QWidget *wizard = f.openWizard();
        choose(wizard, "cmb_AudioPlayback", Device::Headset);
        press(wizard, "cmd_AudioWizard_Step1_Next");
        press(wizard, "cmd_AudioWizard_Step2_Next");
        // The button cycles Start Recording, Stop Recording, Play Recorded, Stop Recorded and back
        // to Start Recording.
        QCOMPARE(caption(wizard), QStringLiteral("&Start Recording"));
        // The meter shows what the microphone hears before anything is recorded.
        QTRY_VERIFY_WITH_TIMEOUT(in<QProgressBar>(wizard, "pbInputLevel")->value() > 20, 5000);

        press(wizard, "cmd_AudioWizard_Step3_Play");
        QCOMPARE(caption(wizard), QStringLiteral("&Stop Recording"));
        QTest::qWait(1200);
        press(wizard, "cmd_AudioWizard_Step3_Play");
        QCOMPARE(caption(wizard), QStringLiteral("&Play Recorded"));
        QFile recording(f.recordingPath());
        QVERIFY(recording.open(QIODevice::ReadOnly));
        // Skips the 44-byte header of a plain WAV file, leaving only the samples.
        const QByteArray samples = recording.readAll().mid(44);
        recording.close();
        QVERIFY2(samples.size() > 16000, qPrintable(QString::number(samples.size())));
        // It holds the microphone's tone.
        QVERIFY(SoundProbe::peak(samples) > 1000);
        // The count of upward crossings a second must be within 20 of the tone's 440.
        QVERIFY(qAbs(SoundProbe::upwardCrossingsPerSecond(samples, 16000) - 440) < 20);

        const SoundProbe::Listener headset(QStringLiteral("quorvane_headset.monitor"));
        press(wizard, "cmd_AudioWizard_Step3_Play");
        QCOMPARE(caption(wizard), QStringLiteral("&Stop Recorded"));
        QTRY_VERIFY_WITH_TIMEOUT(headset.peak() > 1000, 5000);
        // When the playback ends the recording goes and the button starts over.
        QTRY_COMPARE_WITH_TIMEOUT(caption(wizard), QStringLiteral("&Start Recording"), 5000);
        QVERIFY(!QFile::exists(f.recordingPath()));

        // Stopped by hand too.
        press(wizard, "cmd_AudioWizard_Step3_Play");
        // Record for 300 ms, stop, play, then stop the playback: four presses bring the button
        // back to its start and remove the file.
        QTest::qWait(300);
        press(wizard, "cmd_AudioWizard_Step3_Play");
        press(wizard, "cmd_AudioWizard_Step3_Play");
        press(wizard, "cmd_AudioWizard_Step3_Play");
        QCOMPARE(caption(wizard), QStringLiteral("&Start Recording"));
        QVERIFY(!QFile::exists(f.recordingPath()));

        // A recording is never left behind: not by Back, not by closing.
        press(wizard, "cmd_AudioWizard_Step3_Play");
        QTest::qWait(300);
        press(wizard, "cmd_AudioWizard_Step3_Play");
        // The recording was stopped, so the file exists before Back.
        QVERIFY(QFile::exists(f.recordingPath()));
        press(wizard, "cmd_AudioWizard_Step3_Back");
        QVERIFY(!QFile::exists(f.recordingPath()));
        // Back on step 3, recording again and closing without stopping it.
        press(wizard, "cmd_AudioWizard_Step2_Next");
        press(wizard, "cmd_AudioWizard_Step3_Play");
        QTest::qWait(300);
        QTest::mouseClick(in(wizard, "Picture40"), Qt::LeftButton);
        QVERIFY(!QFile::exists(f.recordingPath()));
        // A wizard opened from the settings closes without ending the program.
        QVERIFY(!f.app->state.AppExiting);
    }

    // The chosen microphone or speaker is gone by the time the record/play button is pressed.
    void recordingAndPlayingBackFailWithTheirCodes_data()
    {
        QTest::addColumn<bool>("recordFirst");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("captionAfter");
        // With recordFirst false, the microphone name is spoiled before recording starts, so the
        // first press fails with 4026 and the caption is left at Stop Recording.
        QTest::newRow("no microphone") << false << QStringLiteral("Problem while recording (4026)")
                                       << QStringLiteral("Audio Wizard-Problem While Recording. (4026), No wave input "
                                                         "device named Missing Device")
                                       << QStringLiteral("&Stop Recording");
        // With recordFirst true, a short recording is made first and then the speaker name is
        // spoiled, so pressing Play Recorded fails with 4027.
        QTest::newRow("no speaker") << true << QStringLiteral("Problem while playing (4027)")
                                    << QStringLiteral("Audio Wizard - Problem While Playing Recorded File. (4027), No "
                                                      "wave output device named Missing Device")
                                    << QStringLiteral("&Stop Recorded");
    }
    void recordingAndPlayingBackFailWithTheirCodes()
    {
        QFETCH(bool, recordFirst);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        QFETCH(QString, captionAfter);
        AudioFixture f;
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QWidget *wizard = f.openWizard();
        press(wizard, "cmd_AudioWizard_Step1_Next");
        press(wizard, "cmd_AudioWizard_Step2_Next");
        if (recordFirst) {
            press(wizard, "cmd_AudioWizard_Step3_Play");
            QTest::qWait(300);
            press(wizard, "cmd_AudioWizard_Step3_Play");
            // Set on state directly after the recording, so only the playback finds no device.
            f.app->state.AudioPlaybackName = QStringLiteral("Missing Device");
        } else {
            f.app->state.AudioRecordingName = QStringLiteral("Missing Device");
        }
        MessageBoxWatch boxes;
        press(wizard, "cmd_AudioWizard_Step3_Play");
        // QTRY_ because the box may show after the press returns.
        QTRY_COMPARE(boxes.shown, QStringList(message));
        QVERIFY2(f.logText().contains(logLine), qPrintable(f.logText()));
        QCOMPARE(caption(wizard), captionAfter);
        wizard->close();
    }

    // With no microphone at all the wizard hides itself; the first start goes on and asks again next time.
    void withoutAMicrophoneTheWizardStepsAsideAndComesBack()
    {
        // Both sources go before the fixture is built, so the start-up finds no microphone at all.
        QVERIFY(SoundProbe::unloadModuleOf(QStringLiteral("source_name=quorvane_mic")));
        QVERIFY(SoundProbe::unloadModuleOf(QStringLiteral("source_name=quorvane_voice")));
        AudioFixture f(QMap<QString, QString>{});
        const AppLifecycle::Outcome outcome = f.app->startUp();
        // Both sources are put back right after startUp and before any check, so a failed check
        // cannot leave the server without microphones for the tests after.
        QVERIFY(SoundProbe::pactl({QStringLiteral("load-module"), QStringLiteral("module-sine-source"),
                                   QStringLiteral("source_name=quorvane_mic"), QStringLiteral("rate=48000"),
                                   QStringLiteral("frequency=440")}));
        QVERIFY(SoundProbe::pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                   QStringLiteral("master=quorvane_voice_feed.monitor"),
                                   QStringLiteral("source_name=quorvane_voice"),
                                   QStringLiteral("source_properties='device.description=\"Quorvane Voice\"'")}));
        QCOMPARE(outcome, AppLifecycle::Outcome::Running);
        QVERIFY(f.logText().contains(QStringLiteral("NO SOUND CARD...")));
        QVERIFY(!f.app->state.AppExiting);
        QCOMPARE(f.setting(QStringLiteral("AUDIO_WIZARD")), QString());
    }

    // The chosen speaker is unplugged while its test sound plays, and plugged in again.
    void anUnpluggedSpeakerFailsTheTestSoundWith4028AndCallsFallBackToTheDefault()
    {
        AudioFixture f;
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QWidget *wizard = f.openWizard();
        choose(wizard, "cmb_AudioPlayback", Device::Headset);
        press(wizard, "cmd_AudioWizard_Step1_Next");
        MessageBoxWatch boxes;
        QVERIFY(SoundProbe::unplug(QStringLiteral("quorvane_headset")));
        // Calls fall back to the default speaker when the headset goes, and the tone stays as the
        // recording device.
        QTRY_COMPARE(f.engine.soundDevices, QStringList({Device::Speaker, Device::Tone}));
        QVERIFY(f.logText().contains(
            QStringLiteral("Sound playback device \"Quorvane Headset\" is gone, using the default device")));
        // The next tick comes sooner than in eight seconds.
        auto *timer = in<QTimer>(wizard, "timerspk");
        // Shortens the wait for the tick that tries the test sound on the missing headset.
        timer->setInterval(100);
        QTRY_COMPARE(boxes.shown.value(0), QStringLiteral("Problem while playing (4028)"));
        // The failed tick stops the timer, so the box is not shown again.
        QVERIFY(!timer->isActive());
        QVERIFY(f.logText().contains(QStringLiteral("Audio Wizard - Problem While Playing File (4028), ") +
                                     f.app->audio.testSound));
        // The program's own sounds play on the default speaker meanwhile.
        const SoundProbe::Listener speaker(QStringLiteral("quorvane_speaker.monitor"));
        f.app->sounds.PlayFile(QStringLiteral("ringing.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(speaker.peak() > 1000, 5000);

        // Plugging the headset back in puts calls on it again without choosing it in the wizard.
        QVERIFY(SoundProbe::plugIn(QStringLiteral("quorvane_headset"), Device::Headset));
        QTRY_COMPARE(f.engine.soundDevices, QStringList({Device::Headset, Device::Tone}));
        QVERIFY(f.logText().contains(QStringLiteral("Sound playback device \"Quorvane Headset\" is back and in use")));
        wizard->close();
    }
};

QV_TEST_MAIN(TestAudio)
#include "tst_audio.moc"
