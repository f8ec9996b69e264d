#pragma once

#include "sound_server.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>

class ActivityLog;
struct ProcessState;

// The sound settings applied to the sound server: the speaker and microphone levels on the chosen devices,
// and which devices are in use. The chosen device is used while the server has it; when it goes (a headset
// unplugged) the server's default takes its place until it comes back.
class SoundLevels final {
public:
    // Index of the level sliders, here and in the wizard.
    enum Slider { Speaker = 0, Microphone = 1 };

    // The server comes from the mixer library at libraryPath when the mixer is first opened; the library is
    // loaded beside the rest of the start-up, on a thread of its own.
    SoundLevels(ProcessState &state, const ActivityLog &log, QString libraryPath);
    ~SoundLevels();
    SoundLevels(const SoundLevels &) = delete;
    SoundLevels &operator=(const SoundLevels &) = delete;

    // Connects to the sound server (once) and applies both levels; false with the reason when there is none.
    bool openMixer(QString &error);
    bool isOpen() const { return m_open; }
    // A slider moved: the level is kept (0 to 100) and set on its device at once.
    void applyLevel(Slider slider, int level);
    SoundDevices devices();

    // The devices in use: the chosen ones while present, else empty for the server's default.
    const QString &playbackDevice() const { return m_playback; }
    const QString &recordingDevice() const { return m_recording; }
    // Runs with the names of the devices in use (the server's defaults named too) when they change, and once
    // when the mixer opens.
    void setRouteHandler(std::function<void(const QString &playback, const QString &recording)> handler);
    // The choice in the settings changed (the wizard's device step).
    void choiceChanged();

private:
    void useChoice();
    void announceRoute();
    // The devices in use by name, the defaults named: playback, then recording.
    QStringList routeNames() const;
    void updateRoute(bool announce);
    QString inUse(const QStringList &present, const QString &chosen, const QString &kind, const QString &was) const;

    ProcessState &m_state;
    const ActivityLog &m_log;
    QString m_libraryPath;
    std::thread m_preload;
    std::unique_ptr<SoundServer> m_server;
    bool m_open = false;
    QString m_playback;
    QString m_recording;
    QString m_defaultPlayback;
    QString m_defaultRecording;
    std::function<void(const QString &, const QString &)> m_route;
};
