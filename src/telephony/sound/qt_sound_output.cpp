// The sound library's one entry point and its output on Qt Multimedia.
#include "sound_output.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <memory>

namespace {

class QtSoundOutput final : public SoundOutput {
public:
    void setFailureHandler(std::function<void(const QString &path)> handler) override { m_failed = std::move(handler); }

    QString play(const QString &path, int deviceIndex) override
    {
        m_effect.reset();
        QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (deviceIndex >= 0) {
            const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
            if (deviceIndex >= outputs.size())
                return QStringLiteral("No wave output device %1").arg(deviceIndex);
            device = outputs.at(deviceIndex);
        }
        if (device.isNull())
            return QStringLiteral("No wave output device");
        m_effect = std::make_unique<QSoundEffect>(device);
        QSoundEffect *effect = m_effect.get();
        QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect, path] {
            if (effect->status() == QSoundEffect::Error && m_failed)
                m_failed(path);
        });
        effect->setSource(QUrl::fromLocalFile(path));
        effect->play();
        return {};
    }

private:
    std::unique_ptr<QSoundEffect> m_effect;
    std::function<void(const QString &)> m_failed;
};

} // namespace

extern "C" __attribute__((visibility("default"))) SoundOutput *CreateSoundOutput()
{
    return new QtSoundOutput;
}
