/*
 * Plays a named wave file from the folder's "wav" subfolder through one SoundOutput, which is
 * either handed in or created from the library on the first play and kept afterwards. Playback
 * asks for the device named in the process state, then for the default one. A missing file, a
 * failed output or play, or a failure the output reports later becomes one debug log line.
 */
#include "sound_player.h"

#include "sound/sound_output.h"
#include "sound/sound_recorder.h"
#include "sound_library.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QFileInfo>

SoundPlayer::SoundPlayer(QString folder, SoundLibrary &library, const ProcessState &state, const ActivityLog &log)
    : m_folder(std::move(folder))
    , m_library(&library)
    , m_state(state)
    , m_log(log)
{
}

SoundPlayer::SoundPlayer(QString folder, std::unique_ptr<SoundOutput> output, const ProcessState &state,
                         const ActivityLog &log)
    : m_folder(std::move(folder))
    , m_state(state)
    , m_log(log)
    , m_output(std::move(output))
{
    m_output->setFailureHandler([this](const QString &path) { logProblem(path, QString()); });
}

SoundPlayer::~SoundPlayer()
{
    // The output's code lives in the library: it goes first.
    m_output.reset();
}

SoundOutput *SoundPlayer::output(QString &error)
{
    if (m_output)
        return m_output.get();
    // A failed creation leaves the output empty, so the next play asks the library again.
    m_output = m_library->createOutput(error);
    if (!m_output)
        return nullptr;
    m_output->setFailureHandler([this](const QString &path) { logProblem(path, QString()); });
    return m_output.get();
}

void SoundPlayer::PlayFile(const QString &name)
{
    const QString path = m_folder + QStringLiteral("/wav/") + name;
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        logProblem(path, QStringLiteral("The file does not exist"));
        return;
    }
    QString error;
    if (SoundOutput *sound = output(error)) {
        // Devices are chosen by name; while the chosen one is unplugged the default plays.
        error = sound->play(path, m_state.AudioPlaybackName);
        // When the retry also fails, only the default device's error is logged.
        if (!error.isEmpty() && !m_state.AudioPlaybackName.isEmpty())
            error = sound->play(path, QString());
    }
    if (!error.isEmpty())
        logProblem(path, error);
}

void SoundPlayer::logProblem(const QString &path, const QString &error) const
{
    // The error is cut to 300 characters before it is trimmed; the handler passes an empty error,
    // so its line ends in ", ".
    m_log.LogDebug(QStringLiteral("Dialer - Problem While Playing File (4030), ") + path + QStringLiteral(", ") +
                   error.left(300).trimmed());
}
