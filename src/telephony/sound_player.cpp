#include "sound_player.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SoundPlayer::SoundPlayer(QString folder, const ProcessState &state, const ActivityLog &log, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_state(state)
    , m_log(log)
{
}

SoundPlayer::~SoundPlayer() = default;

void SoundPlayer::PlayFile(const QString &name)
{
    // A new sound ends the one still playing.
    if (m_effect) {
        m_effect->stop();
        m_effect->deleteLater();
        m_effect = nullptr;
    }
    const QString path = m_folder + QStringLiteral("/wav/") + name;
    if (name.isEmpty() || !QFileInfo(path).isFile()) {
        logProblem(path, QStringLiteral("The file does not exist"));
        return;
    }
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!m_state.AudioPlaybackId.trimmed().isEmpty()) {
        bool isNumber = false;
        const int index = m_state.AudioPlaybackId.trimmed().toInt(&isNumber);
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        if (!isNumber || index < 0 || index >= outputs.size()) {
            logProblem(path, QStringLiteral("No wave output device ") + m_state.AudioPlaybackId.trimmed());
            return;
        }
        device = outputs.at(index);
    }
    if (device.isNull()) {
        logProblem(path, QStringLiteral("No wave output device"));
        return;
    }
    auto *effect = new QSoundEffect(device, this);
    m_effect = effect;
    connect(effect, &QSoundEffect::statusChanged, this, [this, effect, path] {
        if (effect->status() == QSoundEffect::Error)
            logProblem(path, QString());
    });
    effect->setSource(QUrl::fromLocalFile(path));
    effect->play();
}

void SoundPlayer::logProblem(const QString &path, const QString &error) const
{
    m_log.LogDebug(QStringLiteral("Dialer - Problem While Playing File (4030), ") + path + QStringLiteral(", ") +
                   error.left(300).trimmed());
}
