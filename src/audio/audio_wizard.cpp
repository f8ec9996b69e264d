/*
 * A three-step audio setup window. Step one chooses the recording and playback devices, step two
 * replays a test sound on a timer while the speaker slider is adjusted, and step three records the
 * microphone into a file and plays it back. The three panels share one rectangle, and showPanel
 * makes exactly one of them visible. The sound output and recorder are created on first use
 * through the context's factories and then reused; their handlers report playback ends, failures
 * and input levels back to the window. The recording file is removed on every way out: Finish,
 * Back, close and destruction.
 */
#include "audio_wizard.h"

#include "device_choice.h"
#include "sound_levels.h"

#include "chrome/fit_text.h"
#include "chrome/form_helpers.h"
#include "chrome/message_box.h"
#include "chrome/outline_drag.h"
#include "core/activity_log.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "telephony/sound/sound_output.h"
#include "telephony/sound/sound_recorder.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QHideEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

// Milliseconds between replays of the test sound while step two is shown.
constexpr int SpeakerTestInterval = 8000;
// Shared by all three panels, so Back and Next sit in the same place on every step.
const QRect BackAt(1200, 2700, 1320, 420);
const QRect NextAt(2700, 2700, 1320, 420);

void setFontOf(QWidget *widget, qreal pointSize, bool bold)
{
    QFont font = widget->font();
    // Qt tries the families in order, so the second one serves where the first is missing.
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

frmAudioWizard::frmAudioWizard(AudioWizardContext &context, QWidget *owner)
    : BorderlessWindow(QStringLiteral("frmAudioWizard"), 5220, 4800, owner, Qt::Tool)
    , m_context(context)
    , m_drag(new OutlineDrag(this))
{
    setWindowTitle(QStringLiteral("Audio Tuning Wizard"));
    Picture1 = makeLogo(this, "Picture1", QRect(120, 120, 1455, 495));
    lblHeading = makeLabel(this, "lblHeading", QStringLiteral("Audio Wizard"), QRect(1200, 720, 2820, 330));
    lblHeading->setAlignment(Qt::AlignCenter);
    setFontOf(lblHeading, 11.25, true);
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(twipsRect(120, 1140, 4980, 30));
    Line1->setAutoFillBackground(true);
    QPalette rule = Line1->palette();
    rule.setColor(QPalette::Window, Qt::black);
    Line1->setPalette(rule);
    Picture41 = new PictureButton(QStringLiteral("Picture41"), QStringLiteral(":/assets/minimize.svg"),
                                  QRect(4040, 0, 590, 320), this);
    Picture40 = new PictureButton(QStringLiteral("Picture40"), QStringLiteral(":/assets/close.svg"),
                                  QRect(4630, 0, 590, 320), this);
    connect(Picture41, &PictureButton::clicked, this, &QWidget::showMinimized);
    connect(Picture40, &PictureButton::clicked, this, &QWidget::close);

    // The steps are built before the button styling and label fitting below, because both walk the
    // children that exist at that moment.
    buildDeviceStep();
    buildSpeakerStep();
    buildMicrophoneStep();
    timerspk = new QTimer(this);
    timerspk->setObjectName(QStringLiteral("timerspk"));
    // The timer stays stopped until startSpeakerTest; speakerTestTick plays the test sound once
    // per tick.
    timerspk->setInterval(SpeakerTestInterval);
    connect(timerspk, &QTimer::timeout, this, &frmAudioWizard::speakerTestTick);

    // Reaches the buttons of every panel because it runs after all three are built.
    for (QPushButton *button : findChildren<QPushButton *>()) {
        setFontOf(button, 9, true);
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: #e0e0e0; }"));
    }
    m_drag->attach(this);
    m_drag->attach(Picture1);
    FitLabels(this);
    showPanel(frame_AudioWiz_Step1);
}

frmAudioWizard::~frmAudioWizard()
{
    // Stops the recorder, the output and the timer before the file is removed. Removing a file
    // that does not exist just fails quietly.
    stopMicrophoneTest();
    QFile::remove(m_context.recordingPath);
}

QFrame *frmAudioWizard::makePanel(const char *name)
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::NoFrame);
    // Every panel gets the same geometry; only the one passed to showPanel is visible.
    panel->setGeometry(twipsRect(600, 1320, 4020, 3300));
    return panel;
}

QLabel *frmAudioWizard::makeStepText(QWidget *panel, const char *name, const QString &text, const QRect &at)
{
    QLabel *label = makeLabel(panel, name, text, at);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    setFontOf(label, 9, true);
    return label;
}

void frmAudioWizard::buildDeviceStep()
{
    frame_AudioWiz_Step1 = makePanel("frame_AudioWiz_Step1");
    QWidget *panel = frame_AudioWiz_Step1;
    makeStepText(panel, "lblStep1", QStringLiteral("Select the audio playback and recording device to use"),
                 QRect(0, 0, 4020, 480));
    const auto listCaption = [panel](const char *name, const QString &text, int top) {
        QLabel *label = makeLabel(panel, name, text, QRect(0, top, 4020, 330));
        setFontOf(label, 11.25, true);
    };
    const auto list = [panel](const char *name, int top) {
        auto *box = new QComboBox(panel);
        box->setObjectName(QLatin1String(name));
        box->setGeometry(twipsRect(0, top, 4020, 345));
        setFontOf(box, 9, false);
        return box;
    };
    listCaption("lblAudioRecording", QStringLiteral("Audio Recording"), 600);
    cmb_AudioRecording = list("cmb_AudioRecording", 960);
    listCaption("lblAudioPlayback", QStringLiteral("Audio Playback"), 1500);
    cmb_AudioPlayback = list("cmb_AudioPlayback", 1860);
    cmd_AudioWizard_Step1_Back = makeButton(panel, "cmd_AudioWizard_Step1_Back", QStringLiteral("&Back"), BackAt);
    // The first step has nothing to go back to, but the button is kept so the layout matches the
    // other steps.
    cmd_AudioWizard_Step1_Back->hide();
    cmd_AudioWizard_Step1_Next = makeButton(panel, "cmd_AudioWizard_Step1_Next", QStringLiteral("&Next"), NextAt);
    connect(cmd_AudioWizard_Step1_Next, &QPushButton::clicked, this, &frmAudioWizard::deviceStepNext);
}

void frmAudioWizard::buildSpeakerStep()
{
    frame_AudioWiz_Step2 = makePanel("frame_AudioWiz_Step2");
    QWidget *panel = frame_AudioWiz_Step2;
    makeStepText(
        panel, "lblStep2",
        QStringLiteral("Listen the sound being played and adjust the slider to increase or decrease the volume "),
        QRect(0, 0, 4020, 720));
    speakerSlider = makeLevelSlider(panel, SoundLevels::Speaker, QRect(240, 1080, 3000, 330));
    Picture10 = makeIcon(panel, "Picture10", QStringLiteral(":/assets/speaker.svg"), QRect(3360, 1020, 420, 420));
    // The slider enum travels as an int; sliderMoved casts it back before applying the level.
    connect(speakerSlider, &QSlider::valueChanged, this,
            [this](int level) { sliderMoved(SoundLevels::Speaker, level); });
    cmd_AudioWizard_Step2_Back = makeButton(panel, "cmd_AudioWizard_Step2_Back", QStringLiteral("&Back"), BackAt);
    cmd_AudioWizard_Step2_Next = makeButton(panel, "cmd_AudioWizard_Step2_Next", QStringLiteral("&Next"), NextAt);
    connect(cmd_AudioWizard_Step2_Back, &QPushButton::clicked, this, &frmAudioWizard::speakerStepBack);
    connect(cmd_AudioWizard_Step2_Next, &QPushButton::clicked, this, &frmAudioWizard::speakerStepNext);
}

void frmAudioWizard::buildMicrophoneStep()
{
    frame_AudioWiz_Step3 = makePanel("frame_AudioWiz_Step3");
    QWidget *panel = frame_AudioWiz_Step3;
    makeStepText(panel, "lblStep3", QStringLiteral("Speak through your microphone & listen to the play back"),
                 QRect(0, 0, 4020, 480));
    makeStepText(panel, "lblStep3Level", QStringLiteral("Adjust the Slider to set the microphone levels"),
                 QRect(0, 480, 4020, 480));
    micSlider = makeLevelSlider(panel, SoundLevels::Microphone, QRect(240, 1080, 3000, 330));
    Picture9 = makeIcon(panel, "Picture9", QStringLiteral(":/assets/microphone.svg"), QRect(3360, 1020, 420, 420));
    connect(micSlider, &QSlider::valueChanged, this,
            [this](int level) { sliderMoved(SoundLevels::Microphone, level); });
    // What the microphone hears, live, so that the level can be judged before recording.
    pbInputLevel = new QProgressBar(panel);
    pbInputLevel->setObjectName(QStringLiteral("pbInputLevel"));
    pbInputLevel->setGeometry(twipsRect(240, 1560, 3000, 180));
    // Takes the percentage that the recorder's level handler delivers.
    pbInputLevel->setRange(0, 100);
    pbInputLevel->setTextVisible(false);
    pbInputLevel->setAccessibleName(QStringLiteral("Microphone input level"));
    // Created without a caption; setStep writes the caption for the current test step.
    cmd_AudioWizard_Step3_Play =
        makeButton(panel, "cmd_AudioWizard_Step3_Play", QString(), QRect(840, 1980, 2340, 420));
    cmd_AudioWizard_Step3_Back = makeButton(panel, "cmd_AudioWizard_Step3_Back", QStringLiteral("&Back"), BackAt);
    cmd_AudioWizard_Step3_Next = makeButton(panel, "cmd_AudioWizard_Step3_Next", QStringLiteral("&Finish"), NextAt);
    connect(cmd_AudioWizard_Step3_Play, &QPushButton::clicked, this, &frmAudioWizard::recordOrPlay);
    connect(cmd_AudioWizard_Step3_Back, &QPushButton::clicked, this, &frmAudioWizard::microphoneStepBack);
    connect(cmd_AudioWizard_Step3_Next, &QPushButton::clicked, this, &frmAudioWizard::finish);
    // The button is made wide enough for its longest caption.
    setStep(MicTestStep::StartRecording);
}

void frmAudioWizard::showPanel(QFrame *panel)
{
    // A frame that is not one of the three, or null, leaves all of them hidden.
    for (QFrame *each : {frame_AudioWiz_Step1, frame_AudioWiz_Step2, frame_AudioWiz_Step3})
        each->setVisible(each == panel);
}

void frmAudioWizard::setMinimizable(bool minimizable)
{
    Picture41->setVisible(minimizable);
}

void frmAudioWizard::load()
{
    // FillSoundDeviceLists may hide the window when there is no recording device. The sliders are
    // filled anyway, so they hold the state's levels if the window is shown again.
    paintLabel(lblHeading, m_context.state.LabelForeColor);
    showPanel(frame_AudioWiz_Step1);
    FillSoundDeviceLists();
    putLevelsOnSliders();
}

void frmAudioWizard::putLevelsOnSliders()
{
    // The blockers keep valueChanged from reaching sliderMoved, so loading values from the state
    // neither reapplies them nor calls showLevel.
    const QSignalBlocker speaker(speakerSlider);
    const QSignalBlocker mic(micSlider);
    speakerSlider->setValue(m_context.state.SpeakerLevel);
    micSlider->setValue(m_context.state.MicLevel);
}

void frmAudioWizard::changeEvent(QEvent *event)
{
    BorderlessWindow::changeEvent(event);
    // Each time the window becomes active, the sliders show the levels currently held in the
    // state.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        putLevelsOnSliders();
}

// Closed by other means than Finish (its close button, the window manager): as the close button.
void frmAudioWizard::closeEvent(QCloseEvent *event)
{
    // finish sets m_finished before it closes, so only other ways of closing mark the program as
    // exiting, and never when the wizard was opened from the settings.
    if (!m_finished && !m_context.state.WizardFromSettings)
        m_context.state.AppExiting = true;
    stopMicrophoneTest();
    QFile::remove(m_context.recordingPath);
    BorderlessWindow::closeEvent(event);
}

void frmAudioWizard::hideEvent(QHideEvent *event)
{
    BorderlessWindow::hideEvent(event);
    // A spontaneous hide is the window being minimised.
    if (!event->spontaneous())
        Q_EMIT dismissed();
}

void frmAudioWizard::FillSoundDeviceLists()
{
    const SoundDevices devices = m_context.levels.devices();
    // Without a recording device the wizard cannot run. The window hides, which emits dismissed
    // through hideEvent.
    if (devices.recording.isEmpty()) {
        m_context.log.LogDebug(QStringLiteral("NO SOUND CARD..."));
        hide();
        return;
    }
    const auto fill = [](QComboBox *list, const QStringList &names, const QString &saved) {
        list->clear();
        list->addItems(names);
        // The saved device name picks the initial entry, so the choice made in step one comes back
        // after Back.
        list->setCurrentIndex(SavedDevicePosition(names, saved));
    };
    fill(cmb_AudioRecording, devices.recording, m_context.state.AudioRecordingName);
    fill(cmb_AudioPlayback, devices.playback, m_context.state.AudioPlaybackName);
    showPanel(frame_AudioWiz_Step1);
}

void frmAudioWizard::deviceStepNext()
{
    // Playback is checked before recording, so with both lists empty the playback message shows.
    if (cmb_AudioPlayback->currentText().isEmpty()) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Please select an audio playback device."));
        return;
    }
    if (cmb_AudioRecording->currentText().isEmpty()) {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Please select an audio recording device."));
        return;
    }
    ProcessState &state = m_context.state;
    state.AudioPlaybackName = cmb_AudioPlayback->currentText();
    // The ids are positions in the lists written as decimal text, e.g. "0" for the first entry.
    state.AudioPlaybackId = QString::number(cmb_AudioPlayback->currentIndex());
    state.AudioRecordingName = cmb_AudioRecording->currentText();
    state.AudioRecordingId = QString::number(cmb_AudioRecording->currentIndex());
    // Written before the mixer opens, so a mixer failure keeps the choice while the window stays
    // on step one.
    m_context.store.WriteSetting(QStringLiteral("AUDIO_PLAYBACK_NAME"), state.AudioPlaybackName);
    m_context.store.WriteSetting(QStringLiteral("AUDIO_PLAYBACK_ID"), state.AudioPlaybackId);
    m_context.store.WriteSetting(QStringLiteral("AUDIO_RECORDING_NAME"), state.AudioRecordingName);
    m_context.store.WriteSetting(QStringLiteral("AUDIO_RECORDING_ID"), state.AudioRecordingId);

    // The mixer follows the devices just chosen (and so do the engine and the program's sounds).
    QString error;
    if (!m_context.levels.openMixer(error)) {
        fail(QStringLiteral("Unable to find speakers or microphone (4020), ") + error.trimmed(),
             QStringLiteral("Unable to find speakers or microphone (4020)"));
        return;
    }
    startSpeakerTest();
    showPanel(frame_AudioWiz_Step2);
}

void frmAudioWizard::startSpeakerTest()
{
    // Starts the timer and plays at once, so the first sound does not wait the full 8000 ms.
    timerspk->start();
    speakerTestTick();
}

void frmAudioWizard::speakerTestTick()
{
    QString error;
    SoundOutput *sound = output(error);
    if (!sound) {
        // The timer stays on: the next tick tries again.
        m_context.log.LogDebug(QStringLiteral("Audio Wizard - Problem While Playing File (4028), ") +
                               m_context.testSound + QStringLiteral(", ") + error.trimmed());
        AppMessageBox(QStringLiteral("Some problem while playing (4028)."), this, true, QStringLiteral("Ok"));
        return;
    }
    // Marks the current playback as the test sound, so playbackFinished ignores its end.
    m_playingRecording = false;
    error = sound->play(m_context.testSound, m_context.state.AudioPlaybackName);
    if (error.isEmpty())
        return;
    // A refused play stops the cycle, so the error box does not return every 8 seconds.
    timerspk->stop();
    fail(QStringLiteral("Audio Wizard - Problem While Playing File (4028), ") + m_context.testSound +
             QStringLiteral(", ") + error.trimmed(),
         QStringLiteral("Problem while playing (4028)"));
}

void frmAudioWizard::stopSpeakerTest()
{
    timerspk->stop();
    if (m_output)
        m_output->stop();
}

void frmAudioWizard::speakerStepBack()
{
    stopSpeakerTest();
    // Reloads the lists and shows step one, with the names stored a moment ago selected again.
    FillSoundDeviceLists();
}

void frmAudioWizard::speakerStepNext()
{
    stopSpeakerTest();
    showPanel(frame_AudioWiz_Step3);
    // Each visit to step three starts the test from the beginning, with the level bar running.
    setStep(MicTestStep::StartRecording);
    startLevelMeter();
}

void frmAudioWizard::sliderMoved(int slider, int level)
{
    // showLevel is optional; without it only the level is applied.
    m_context.levels.applyLevel(static_cast<SoundLevels::Slider>(slider), level);
    if (m_context.showLevel)
        m_context.showLevel(slider, level);
}

// The step and the button's caption always change together, so the caption names the next action.
void frmAudioWizard::setStep(MicTestStep step)
{
    m_step = step;
    cmd_AudioWizard_Step3_Play->setText(MicTestCaption(step));
}

void frmAudioWizard::recordOrPlay()
{
    const ProcessState &state = m_context.state;
    QString error;
    // Each press moves through StartRecording, StopRecording, PlayRecorded, StopRecorded and back
    // to StartRecording.
    switch (m_step) {
    case MicTestStep::StartRecording: {
        // An older recording is removed first, so a failed start cannot leave it behind to be
        // played.
        QFile::remove(m_context.recordingPath);
        // The step advances before the recorder starts, so after a failure the next press still
        // stops and moves on.
        setStep(MicTestStep::StopRecording);
        SoundRecorder *microphone = recorder(error);
        if (microphone)
            error = microphone->start(m_context.recordingPath, state.AudioRecordingName);
        if (!error.isEmpty())
            fail(QStringLiteral("Audio Wizard-Problem While Recording. (4026), ") + error.trimmed(),
                 QStringLiteral("Problem while recording (4026)"));
        break;
    }
    case MicTestStep::StopRecording:
        if (m_recorder)
            m_recorder->stop();
        setStep(MicTestStep::PlayRecorded);
        // After the recording stops, the recorder restarts without a file so the level bar keeps
        // moving.
        startLevelMeter();
        break;
    case MicTestStep::PlayRecorded: {
        SoundOutput *sound = output(error);
        if (sound) {
            // Lets playbackFinished react when this playback ends by itself.
            m_playingRecording = true;
            error = sound->play(m_context.recordingPath, state.AudioPlaybackName);
        }
        setStep(MicTestStep::StopRecorded);
        if (!error.isEmpty())
            fail(QStringLiteral("Audio Wizard - Problem While Playing Recorded File. (4027), ") + error.trimmed(),
                 QStringLiteral("Problem while playing (4027)"));
        break;
    }
    case MicTestStep::StopRecorded:
        if (m_output)
            m_output->stop();
        // Stopping playback by hand discards the recording and returns to the first test step.
        QFile::remove(m_context.recordingPath);
        setStep(MicTestStep::StartRecording);
        break;
    }
}

void frmAudioWizard::playbackFinished()
{
    // Acts only on the end of the recording's own playback, not on the end of the test sound.
    if (m_step != MicTestStep::StopRecorded || !m_playingRecording)
        return;
    // m_output is set here, because this handler is installed on it when it is created.
    m_output->stop();
    QFile::remove(m_context.recordingPath);
    setStep(MicTestStep::StartRecording);
}

void frmAudioWizard::startLevelMeter()
{
    QString error;
    if (SoundRecorder *microphone = recorder(error))
        microphone->start(QString(), m_context.state.AudioRecordingName);
}

void frmAudioWizard::stopMicrophoneTest()
{
    if (m_recorder)
        m_recorder->stop();
    if (m_output)
        m_output->stop();
    // Also stops the speaker timer, so one call serves every way out of the wizard; the bar
    // returns to 0.
    timerspk->stop();
    pbInputLevel->setValue(0);
}

void frmAudioWizard::microphoneStepBack()
{
    // A recording left behind would be a stale test the next time: it goes.
    stopMicrophoneTest();
    QFile::remove(m_context.recordingPath);
    // Going back restarts the speaker test that step two runs.
    startSpeakerTest();
    showPanel(frame_AudioWiz_Step2);
}

void frmAudioWizard::finish()
{
    stopMicrophoneTest();
    QFile::remove(m_context.recordingPath);
    for (QFrame *each : {frame_AudioWiz_Step1, frame_AudioWiz_Step2, frame_AudioWiz_Step3})
        each->hide();
    // Writing "NO" both to the settings and to the state records that the wizard has been
    // completed.
    m_context.store.WriteSetting(QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO"));
    m_context.state.AudioWizardState = QStringLiteral("NO");
    // Set before close(), so closeEvent does not mark the program as exiting.
    m_finished = true;
    close();
}

SoundOutput *frmAudioWizard::output(QString &error)
{
    // Created once and reused. A failed creation leaves m_output empty, so the next call tries
    // again and sets error again.
    if (!m_output) {
        m_output = m_context.makeOutput(error);
        if (!m_output)
            return nullptr;
        m_output->setFinishedHandler([this] { playbackFinished(); });
        m_output->setFailureHandler([this](const QString &path) {
            // Only a failed test sound, while the speaker timer runs, is reported here. A failed
            // recording playback is reported by the result of play in recordOrPlay.
            if (path == m_context.testSound && timerspk->isActive()) {
                timerspk->stop();
                fail(QStringLiteral("Audio Wizard - Problem While Playing File (4028), ") + path +
                         QStringLiteral(", the sound could not be played"),
                     QStringLiteral("Problem while playing (4028)"));
            }
        });
    }
    return m_output.get();
}

SoundRecorder *frmAudioWizard::recorder(QString &error)
{
    // Created once like the output; its level handler feeds every percentage to the input bar.
    if (!m_recorder) {
        m_recorder = m_context.makeRecorder(error);
        if (!m_recorder)
            return nullptr;
        m_recorder->setLevelHandler([this](int percent) { pbInputLevel->setValue(percent); });
    }
    return m_recorder.get();
}

void frmAudioWizard::fail(const QString &logLine, const QString &message)
{
    // The log line carries the details and the file name; the user sees only the shorter message
    // and its code.
    m_context.log.LogDebug(logLine);
    AppMessageBox(message, this, true, QStringLiteral("Ok"));
}
