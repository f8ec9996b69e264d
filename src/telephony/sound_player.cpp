#include "sound_player.h"

#include "sound/sound_output.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QFileInfo>
#include <QLibrary>

SoundPlayer::SoundPlayer(QString folder, QString libraryPath, const ProcessState &state, const ActivityLog &log)
    : m_folder(std::move(folder))
    , m_libraryPath(std::move(libraryPath))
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
    m_library = std::make_unique<QLibrary>(m_libraryPath);
    using Factory = SoundOutput *(*)();
    const auto create = reinterpret_cast<Factory>(m_library->resolve("CreateSoundOutput"));
    if (!create) {
        error = m_library->errorString();
        return nullptr;
    }
    m_output.reset(create());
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
    int device = -1;
    const QString id = m_state.AudioPlaybackId.trimmed();
    if (!id.isEmpty()) {
        bool isNumber = false;
        device = id.toInt(&isNumber);
        if (!isNumber || device < 0) {
            logProblem(path, QStringLiteral("No wave output device ") + id);
            return;
        }
    }
    QString error;
    if (SoundOutput *sound = output(error))
        error = sound->play(path, device);
    if (!error.isEmpty())
        logProblem(path, error);
}

void SoundPlayer::logProblem(const QString &path, const QString &error) const
{
    m_log.LogDebug(QStringLiteral("Dialer - Problem While Playing File (4030), ") + path + QStringLiteral(", ") +
                   error.left(300).trimmed());
}
