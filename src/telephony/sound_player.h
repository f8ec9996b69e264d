#pragma once

#include <QString>

#include <memory>

class ActivityLog;
class SoundLibrary;
class SoundOutput;
struct ProcessState;

// Plays the program's own sounds (key tones, ringing, hang-up) from its "wav" folder on the chosen output
// device, or on the default one while the chosen one is not there. Each sound cuts the one before; a sound
// that cannot play is only logged. The sound library is loaded when the first sound plays.
class SoundPlayer final {
public:
    SoundPlayer(QString folder, SoundLibrary &library, const ProcessState &state, const ActivityLog &log);
    // With an output of the caller's (tests): no library is loaded.
    SoundPlayer(QString folder, std::unique_ptr<SoundOutput> output, const ProcessState &state, const ActivityLog &log);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    void PlayFile(const QString &name);
    const QString &folder() const { return m_folder; }

private:
    SoundOutput *output(QString &error);
    void logProblem(const QString &path, const QString &error) const;

    QString m_folder;
    SoundLibrary *m_library = nullptr;
    const ProcessState &m_state;
    const ActivityLog &m_log;
    std::unique_ptr<SoundOutput> m_output;
};
