#pragma once

#include <QObject>
#include <QString>

class ActivityLog;
class QSoundEffect;
struct ProcessState;

// Plays the program's own sounds (key tones, ringing, hang-up) from its "wav" folder on the chosen output
// device. Each sound cuts the one before; a sound that cannot play is only logged.
class SoundPlayer final : public QObject {
    Q_OBJECT

public:
    SoundPlayer(QString folder, const ProcessState &state, const ActivityLog &log, QObject *parent = nullptr);
    ~SoundPlayer() override;

    void PlayFile(const QString &name);
    const QString &folder() const { return m_folder; }

private:
    void logProblem(const QString &path, const QString &error) const;

    QString m_folder;
    const ProcessState &m_state;
    const ActivityLog &m_log;
    QSoundEffect *m_effect = nullptr;
};
