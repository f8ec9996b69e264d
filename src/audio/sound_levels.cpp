/*
 * Keeps the speaker and microphone levels, and the devices they apply to, in step with the sound
 * server. The constructor starts mapping the mixer library on a thread of its own; openMixer waits
 * for it, creates and connects the server, installs a device-change handler on the first success,
 * and then applies the chosen devices and levels through useChoice. updateRoute checks each chosen
 * device against the server's list and falls back to an empty name, the default, while it is
 * missing. Levels are set again and the route handler runs only when the resolved names change.
 */
#include "sound_levels.h"

#include "mixer_value.h"
#include "sound_server_library.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QLibrary>

#include <algorithm>

// The preload lambda copies m_libraryPath, which works only because that member is declared, and
// so built, before m_preload; reordering the members would capture an unconstructed string.
SoundLevels::SoundLevels(ProcessState &state, const ActivityLog &log, QString libraryPath)
    : m_state(state)
    , m_log(log)
    , m_libraryPath(std::move(libraryPath))
    // The sound server's client library and its dependencies take a while to map: that happens while the
    // windows are built, and the mixer step only waits for what is left.
    , m_preload([path = m_libraryPath] { QLibrary(path).load(); })
{
}

// A std::thread still joinable at destruction calls std::terminate, so the preload is joined even
// when the mixer was never opened.
SoundLevels::~SoundLevels()
{
    if (m_preload.joinable())
        m_preload.join();
}

bool SoundLevels::openMixer(QString &error)
{
    // After the first join the thread is no longer joinable, so later calls skip the wait.
    if (m_preload.joinable())
        m_preload.join();
    if (!m_server) {
        // On a failed load m_server stays null and a later openMixer tries again.
        m_server = LoadSoundServer(m_libraryPath, error);
        if (!m_server)
            return false;
    }
    if (!m_server->connectServer(error))
        return false;
    // m_open never turns false again, so the handler is installed only on the first successful
    // open.
    if (!m_open) {
        m_open = true;
        m_server->setDevicesChangedHandler([this] { updateRoute(true); });
    }
    useChoice();
    return true;
}

void SoundLevels::applyLevel(Slider slider, int level)
{
    // Example: 130 is kept as 100 and -5 as 0; the clamped range fits qint16.
    const auto kept = static_cast<qint16>(std::clamp(level, 0, 100));
    if (slider == Microphone) {
        m_state.MicLevel = kept;
        // While closed only the state changes; openMixer applies the stored levels later through
        // useChoice.
        if (m_open)
            m_server->setRecordingVolume(m_recording, LevelToMixerValue(kept));
    } else {
        m_state.SpeakerLevel = kept;
        if (m_open)
            m_server->setPlaybackVolume(m_playback, LevelToMixerValue(kept));
    }
}

SoundDevices SoundLevels::devices()
{
    // Before the mixer opens, the lists and default names are empty.
    return m_open ? m_server->devices() : SoundDevices{};
}

void SoundLevels::setRouteHandler(std::function<void(const QString &, const QString &)> handler)
{
    m_route = std::move(handler);
}

void SoundLevels::choiceChanged()
{
    // Before the mixer opens nothing is done here; openMixer reads the choice itself.
    if (m_open)
        useChoice();
}

void SoundLevels::useChoice()
{
    // The devices first, so that the levels land on the ones in use.
    m_playback = m_state.AudioPlaybackName;
    // With the chosen names set first, inUse sees was equal to chosen, so a missing device is
    // logged as gone but a present one is not logged as back.
    m_recording = m_state.AudioRecordingName;
    // No announcement here; announceRoute below runs once in any case.
    updateRoute(false);
    applyLevel(Speaker, m_state.SpeakerLevel);
    applyLevel(Microphone, m_state.MicLevel);
    announceRoute();
}

void SoundLevels::updateRoute(bool announce)
{
    const QStringList before = routeNames();
    const SoundDevices present = m_server->devices();
    m_defaultPlayback = present.defaultPlayback;
    m_defaultRecording = present.defaultRecording;
    // Example: chosen "Headset" absent gives an empty m_playback, and routeNames reports the
    // default's name until "Headset" appears again.
    m_playback = inUse(present.playback, m_state.AudioPlaybackName, QStringLiteral("playback"), m_playback);
    m_recording = inUse(present.recording, m_state.AudioRecordingName, QStringLiteral("recording"), m_recording);
    // Because the default names are part of routeNames, a change of default while the chosen
    // device is missing also counts as a change.
    if (!announce || routeNames() == before)
        return;
    // The levels belong to the devices in use.
    applyLevel(Speaker, m_state.SpeakerLevel);
    applyLevel(Microphone, m_state.MicLevel);
    announceRoute();
}

QStringList SoundLevels::routeNames() const
{
    return {m_playback.isEmpty() ? m_defaultPlayback : m_playback,
            m_recording.isEmpty() ? m_defaultRecording : m_recording};
}

void SoundLevels::announceRoute()
{
    if (!m_route)
        return;
    const QStringList names = routeNames();
    // routeNames always returns two entries, playback first.
    m_route(names.at(0), names.at(1));
}

QString SoundLevels::inUse(const QStringList &present, const QString &chosen, const QString &kind,
                           const QString &was) const
{
    // An empty choice means the default and is returned without a log.
    if (chosen.isEmpty() || present.contains(chosen)) {
        if (!chosen.isEmpty() && was != chosen)
            m_log.LogDebug(QStringLiteral("Sound %1 device \"%2\" is back and in use").arg(kind, chosen));
        return chosen;
    }
    // Once gone, was becomes empty and no longer equals chosen, so the message is logged only at
    // the change.
    if (was == chosen)
        m_log.LogDebug(QStringLiteral("Sound %1 device \"%2\" is gone, using the default device").arg(kind, chosen));
    return QString();
}
