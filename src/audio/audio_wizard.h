#pragma once

#include "mic_test_step.h"

#include "chrome/borderless_window.h"

#include <QString>

#include <functional>
#include <memory>

class ActivityLog;
class OutlineDrag;
class PaintedLabel;
class PictureButton;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class SettingsStore;
class SoundLevels;
class SoundOutput;
class SoundRecorder;
struct ProcessState;

// What the audio wizard works with: the sound state and settings, the sound server's levels and devices,
// the sound library, its files, and the main window's level sliders that follow its own.
struct AudioWizardContext {
    ProcessState &state;
    const ActivityLog &log;
    SettingsStore &store;
    SoundLevels &levels;
    std::function<std::unique_ptr<SoundOutput>(QString &error)> makeOutput;
    std::function<std::unique_ptr<SoundRecorder>(QString &error)> makeRecorder;
    QString testSound;     // the program's "wav/audiotuning.wav"
    QString recordingPath; // the microphone test's recording, in the user's data folder
    std::function<void(int slider, int level)> showLevel;
};

// "Audio Tuning Wizard": the devices, then the speaker level with a test sound that starts again every eight
// seconds, then the microphone level with a recording played back. It is deleted when it closes; the
// recording never outlives it.
class frmAudioWizard final : public BorderlessWindow {
    Q_OBJECT

public:
    frmAudioWizard(AudioWizardContext &context, QWidget *owner);
    ~frmAudioWizard() override;

    // Fills the device lists and the sliders; without any microphone the wizard hides itself.
    void load();
    MicTestStep micTestStep() const { return m_step; }
    // Whether the wizard offers its minimise control: not while it blocks a start that has no other window
    // to bring it back with.
    void setMinimizable(bool minimizable);

Q_SIGNALS:
    // The wizard is hidden or closed (not when it is minimised): whoever waits for it goes on.
    void dismissed();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildDeviceStep();
    void buildSpeakerStep();
    void buildMicrophoneStep();
    QFrame *makePanel(const char *name);
    QLabel *makeStepText(QWidget *panel, const char *name, const QString &text, const QRect &at);
    void showPanel(QFrame *panel);
    void putLevelsOnSliders();

    void FillSoundDeviceLists();
    void deviceStepNext();
    void startSpeakerTest();
    void speakerTestTick();
    void stopSpeakerTest();
    void speakerStepBack();
    void speakerStepNext();
    void sliderMoved(int slider, int level);
    void recordOrPlay();
    void playbackFinished();
    void setStep(MicTestStep step);
    void startLevelMeter();
    void stopMicrophoneTest();
    void microphoneStepBack();
    void finish();
    // Makes the sound output and recorder when first needed; null when the sound library cannot load.
    SoundOutput *output(QString &error);
    SoundRecorder *recorder(QString &error);
    void fail(const QString &logLine, const QString &message);

    AudioWizardContext &m_context;
    OutlineDrag *m_drag;
    std::unique_ptr<SoundOutput> m_output;
    std::unique_ptr<SoundRecorder> m_recorder;
    MicTestStep m_step = MicTestStep::StartRecording;
    bool m_playingRecording = false; // the output plays the recording, not the test sound
    bool m_finished = false;         // Finish was pressed: closing is not leaving

    PaintedLabel *Picture1;
    QLabel *lblHeading;
    QFrame *Line1;
    PictureButton *Picture41;
    PictureButton *Picture40;

    QFrame *frame_AudioWiz_Step1;
    QComboBox *cmb_AudioRecording;
    QComboBox *cmb_AudioPlayback;
    QPushButton *cmd_AudioWizard_Step1_Next;
    QPushButton *cmd_AudioWizard_Step1_Back;

    QFrame *frame_AudioWiz_Step2;
    PaintedLabel *Picture10;
    QSlider *speakerSlider; // vcSLIDER1(0)
    QPushButton *cmd_AudioWizard_Step2_Back;
    QPushButton *cmd_AudioWizard_Step2_Next;
    QTimer *timerspk;

    QFrame *frame_AudioWiz_Step3;
    PaintedLabel *Picture9;
    QSlider *micSlider; // vcSLIDER1(1)
    QProgressBar *pbInputLevel;
    QPushButton *cmd_AudioWizard_Step3_Play;
    QPushButton *cmd_AudioWizard_Step3_Back;
    QPushButton *cmd_AudioWizard_Step3_Next;
};
