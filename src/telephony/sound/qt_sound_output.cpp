// The sound library's output on Qt Multimedia: a wave file read whole and played through an audio sink. (Qt's
// sound effect was not used: destroying one whose sample was still loading could block for ever.)
#include "sound_devices.h"
#include "sound_output.h"
#include "wave_data.h"

#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>

#include <memory>

namespace {

class QtSoundOutput final : public SoundOutput {
public:
    ~QtSoundOutput() override { stop(); }

    void setFailureHandler(std::function<void(const QString &path)> handler) override { m_failed = std::move(handler); }
    void setFinishedHandler(std::function<void()> handler) override { m_finished = std::move(handler); }

    QString play(const QString &path, const QString &deviceName) override
    {
        stop();
        const QAudioDevice device =
            DeviceNamed(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput(), deviceName);
        if (device.isNull())
            return deviceName.isEmpty() ? QStringLiteral("No wave output device")
                                        : QStringLiteral("No wave output device named ") + deviceName;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        const WaveData wave = ReadWave(file.readAll());
        if (!wave.error.isEmpty())
            return wave.error;
        m_samples = std::make_unique<QBuffer>();
        m_samples->setData(wave.samples);
        m_samples->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, wave.format);
        QAudioSink *sink = m_sink.get();
        QObject::connect(sink, &QAudioSink::stateChanged, sink, [this, sink, path](QAudio::State state) {
            if (state == QAudio::IdleState && sink->error() == QAudio::NoError) {
                // Everything was played; stopping later keeps this handler off the sink's own stack.
                QMetaObject::invokeMethod(
                    sink,
                    [this, sink] {
                        // A sound started meanwhile is not this one's to stop.
                        if (m_sink.get() != sink)
                            return;
                        stop();
                        if (m_finished)
                            m_finished();
                    },
                    Qt::QueuedConnection);
            } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError && m_failed) {
                m_failed(path);
            }
        });
        sink->start(m_samples.get());
        if (sink->error() == QAudio::OpenError)
            return QStringLiteral("The wave output device could not be opened");
        return {};
    }

    void stop() override
    {
        if (m_sink) {
            m_sink->disconnect();
            m_sink->stop();
            // A sink that stopped by itself keeps its source until it is deleted: the samples go with it.
            if (m_samples)
                m_samples.release()->setParent(m_sink.get());
            m_sink.release()->deleteLater();
        }
        m_samples.reset();
    }

private:
    std::unique_ptr<QBuffer> m_samples;
    std::unique_ptr<QAudioSink> m_sink;
    std::function<void(const QString &)> m_failed;
    std::function<void()> m_finished;
};

} // namespace

extern "C" __attribute__((visibility("default"))) SoundOutput *CreateSoundOutput()
{
    return new QtSoundOutput;
}
