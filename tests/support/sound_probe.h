#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Looks at the test's own sound server (PULSE_SERVER) from outside, with its command-line tools, as a user
// would look at their desktop's sound settings.
namespace SoundProbe {

// Runs pactl; true when it succeeded, with its standard output in out.
inline bool pactl(const QStringList &arguments, QString *out = nullptr)
{
    QProcess tool;
    tool.start(QStringLiteral("pactl"), arguments);
    if (!tool.waitForFinished(5000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(tool.readAllStandardOutput());
    return true;
}

// The volume of the first channel of a sink or source (0 to 65536), -1 when it cannot be read.
inline int volume(const QString &kind, const QString &device)
{
    QString out;
    pactl({QStringLiteral("get-%1-volume").arg(kind), device}, &out);
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(":\\s+(\\d+)\\s+/")).match(out);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The module whose arguments name the device ("sink_name=..." or "source_name=..."), -1 when there is none.
inline int moduleOf(const QString &argument)
{
    QString modules;
    pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules);
    for (const QString &line : modules.split(QLatin1Char('\n'))) {
        const QStringList arguments = line.section(QLatin1Char('\t'), 2, 2).split(QLatin1Char(' '));
        if (arguments.contains(argument))
            return line.section(QLatin1Char('\t'), 0, 0).toInt();
    }
    return -1;
}

inline bool unloadModuleOf(const QString &argument)
{
    const int module = moduleOf(argument);
    return module >= 0 && pactl({QStringLiteral("unload-module"), QString::number(module)});
}

// Unplugs a speaker of the test server, and plugs it in again as the server's start script made it.
inline bool unplug(const QString &sinkName)
{
    return unloadModuleOf(QStringLiteral("sink_name=") + sinkName);
}

inline bool plugIn(const QString &sinkName, const QString &description)
{
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + sinkName,
                  QStringLiteral("sink_properties='device.description=\"%1\"'").arg(description)});
}

// Recorded bytes as 16-bit samples.
inline std::vector<int16_t> samplesOf(const QByteArray &bytes)
{
    const auto *first = reinterpret_cast<const int16_t *>(bytes.constData());
    return std::vector<int16_t>(first, first + bytes.size() / 2);
}

inline int peak(const QByteArray &samples16)
{
    int highest = 0;
    const auto *samples = reinterpret_cast<const qint16 *>(samples16.constData());
    for (qsizetype i = 0; i < samples16.size() / 2; ++i)
        highest = std::max(highest, std::abs(static_cast<int>(samples[i])));
    return highest;
}

// Records mono 16-bit samples (16 kHz unless asked otherwise) from a source (a speaker's ".monitor" hears what it
// plays) from its creation on, into a file of its own; samples() is what it has heard so far. Start it before the
// sound.
class Listener {
public:
    explicit Listener(const QString &source, int rate = 16000)
    {
        m_path = m_folder.filePath(QStringLiteral("heard.raw"));
        m_recorder.start(QStringLiteral("parec"),
                         {QStringLiteral("--device=") + source, QStringLiteral("--raw"),
                          QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                          QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--latency-msec=50"), m_path});
        m_recorder.waitForStarted(3000);
    }
    ~Listener()
    {
        m_recorder.terminate();
        m_recorder.waitForFinished(3000);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    QByteArray samples() const
    {
        QFile heard(m_path);
        return heard.open(QIODevice::ReadOnly) ? heard.readAll() : QByteArray();
    }
    int peak() const { return SoundProbe::peak(samples()); }

private:
    QTemporaryDir m_folder;
    QString m_path;
    QProcess m_recorder;
};

// The number of times a signal crosses zero upwards per second: a tone's frequency.
inline int upwardCrossingsPerSecond(const QByteArray &samples16, int rate)
{
    const auto *samples = reinterpret_cast<const qint16 *>(samples16.constData());
    const qsizetype count = samples16.size() / 2;
    int crossings = 0;
    for (qsizetype i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return count > 0 ? static_cast<int>(static_cast<qint64>(crossings) * rate / count) : 0;
}

} // namespace SoundProbe
