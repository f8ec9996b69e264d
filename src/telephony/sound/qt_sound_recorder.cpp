// The sound library's recorder on Qt Multimedia.
#include "sound_devices.h"
#include "sound_recorder.h"
#include "wave_data.h"

#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// 16-bit mono wave files at 16 kHz: enough for a voice, small enough for a test.
class QtSoundRecorder final : public SoundRecorder {
public:
    static constexpr int Rate = 16000;

    ~QtSoundRecorder() override { stop(); }

    QString start(const QString &path, const QString &deviceName) override
    {
        stop();
        const QAudioDevice device =
            DeviceNamed(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), deviceName);
        if (device.isNull())
            return deviceName.isEmpty() ? QStringLiteral("No wave input device")
                                        : QStringLiteral("No wave input device named ") + deviceName;
        QAudioFormat format;
        format.setSampleRate(Rate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!path.isEmpty()) {
            m_file = std::make_unique<QFile>(path);
            if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                const QString error = m_file->errorString();
                m_file.reset();
                return error;
            }
            m_file->write(WaveHeader(Rate, 0));
        }
        m_source = std::make_unique<QAudioSource>(device, format);
        // A tenth of a second at a time, so that the level follows the voice (a server left to choose may hand
        // the samples over in blocks of seconds).
        m_source->setBufferSize(format.bytesForDuration(100000));
        m_input = m_source->start();
        if (!m_input) {
            stop();
            return QStringLiteral("The wave input device could not start");
        }
        // The input does not always signal new samples: they are collected ten times a second.
        m_collect = std::make_unique<QTimer>();
        QObject::connect(m_collect.get(), &QTimer::timeout, m_collect.get(), [this] { take(); });
        m_collect->start(100);
        return {};
    }

    void stop() override
    {
        m_collect.reset();
        if (m_source) {
            take();
            m_source->stop();
            m_source.reset();
            m_input = nullptr;
        }
        if (m_file) {
            const qint64 data = m_file->size() - 44;
            m_file->seek(0);
            m_file->write(WaveHeader(Rate, static_cast<quint32>(std::max<qint64>(data, 0))));
            m_file->close();
            m_file.reset();
        }
    }

    void setLevelHandler(std::function<void(int)> handler) override { m_level = std::move(handler); }

private:
    void take()
    {
        const QByteArray bytes = m_input->readAll();
        if (bytes.isEmpty())
            return;
        if (m_file)
            m_file->write(bytes);
        if (!m_level)
            return;
        int peak = 0;
        const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        // Loudness is heard in decibels: 60 dB below full scale shows empty, full scale full.
        const double decibels = 20.0 * std::log10(std::max(peak, 1) / 32767.0);
        m_level(std::clamp(static_cast<int>(std::lround((decibels + 60.0) * 100.0 / 60.0)), 0, 100));
    }

    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
    std::unique_ptr<QTimer> m_collect;
    std::unique_ptr<QFile> m_file;
    std::function<void(int)> m_level;
};

} // namespace

extern "C" __attribute__((visibility("default"))) SoundRecorder *CreateSoundRecorder()
{
    return new QtSoundRecorder;
}
