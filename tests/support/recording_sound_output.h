#pragma once

#include "telephony/sound/sound_output.h"

#include <QFileInfo>
#include <QStringList>

// A sound output that plays nothing and remembers the file names it was asked to play, in order.
class RecordingSoundOutput final : public SoundOutput {
public:
    explicit RecordingSoundOutput(QStringList &played)
        : m_played(played)
    {
    }
    void setFailureHandler(std::function<void(const QString &)>) override {}
    void setFinishedHandler(std::function<void()>) override {}
    QString play(const QString &path, const QString &) override
    {
        m_played << QFileInfo(path).fileName();
        return {};
    }
    void stop() override {}

private:
    QStringList &m_played;
};
