// The voice as it arrives, both ways, through the whole path: the subscriber (the program, through the
// encryption server, its sound through a private sound server) calls a plain SIP phone (baresip) on the rig.
// Beside it, the reference: baresip calling baresip over the same registrar and the same sound server, what
// the network and the sound server give a lean phone. For each it prints, per direction, the dropouts and
// phase breaks a minute of a steady tone, and the one-way mouth-to-ear delay of tone bursts (the mouth and
// the ear recorded side by side in one stereo recording, so that their clocks are one).
//   bench_voice [SECONDS]     (default 60: the seconds of tone each call carries)
#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "rig_bench.h"
#include "support/main_screen.h"
#include "support/sound_probe.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr double SubscriberTone = 440; // the sound server's default microphone
constexpr double FarTone = 1000;
constexpr int BurstEveryMs = 1000;

QString runPactl(const QStringList &arguments)
{
    QString out;
    SoundProbe::pactl(arguments, &out);
    return out.trimmed();
}

// The far phone's mouth and ear, and a stereo probe that records a mouth (left) beside an ear (right).
void addBenchDevices()
{
    for (const char *sink : {"far_mouth_feed", "far_ear", "near_ear"})
        runPactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + QLatin1String(sink)});
    runPactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
              QStringLiteral("master=far_mouth_feed.monitor"), QStringLiteral("source_name=far_mouth")});
    runPactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=probe"),
              QStringLiteral("channels=2"), QStringLiteral("channel_map=front-left,front-right"),
              QStringLiteral("rate=8000")});
}

// Sends a source to one side of the probe; returns the module, to unload.
QString probeSide(const QString &source, const QString &side)
{
    return runPactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                     QStringLiteral("source=") + source, QStringLiteral("sink=probe"), QStringLiteral("channels=1"),
                     QStringLiteral("channel_map=") + side, QStringLiteral("latency_msec=20"),
                     QStringLiteral("source_dont_move=true"), QStringLiteral("sink_dont_move=true")});
}

// Onsets of tone bursts: the first sample over the threshold after at least 300 ms under it.
std::vector<std::size_t> onsets(const std::vector<int16_t> &samples, int threshold = 2000)
{
    std::vector<std::size_t> found;
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= threshold) {
            if (quiet >= wav::SampleRate * 3 / 10)
                found.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// The median delay from each mouth onset to the first ear onset after it (within a second), in ms.
std::optional<double> medianDelayMs(const std::vector<int16_t> &stereo)
{
    std::vector<int16_t> mouth;
    std::vector<int16_t> ear;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        mouth.push_back(stereo[i]);
        ear.push_back(stereo[i + 1]);
    }
    const auto said = onsets(mouth);
    const auto heard = onsets(ear);
    std::vector<double> delays;
    for (const std::size_t at : said) {
        const auto next = std::lower_bound(heard.begin(), heard.end(), at);
        if (next != heard.end() && *next - at < std::size_t(wav::SampleRate))
            delays.push_back(double(*next - at) * 1000 / wav::SampleRate);
    }
    if (delays.empty())
        return std::nullopt;
    std::nth_element(delays.begin(), delays.begin() + std::ptrdiff_t(delays.size() / 2), delays.end());
    return delays[delays.size() / 2];
}

QString writeTone(const QString &path, double hz, int ms)
{
    std::vector<int16_t> samples;
    wav::appendTone(samples, hz, 0, ms, 8000);
    wav::write(path.toStdString(), samples);
    return path;
}

QString writeBursts(const QString &path, int count)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < count; ++i) {
        wav::appendTone(samples, FarTone, 0, 60, 12000);
        wav::appendSilence(samples, BurstEveryMs - 60);
    }
    wav::write(path.toStdString(), samples);
    return path;
}

// A plain phone on the rig with its sound through the sound server: its mouth and ear are the named source
// and sink.
class SoundPhone {
public:
    SoundPhone(const QString &account, const QString &pin, const QString &listen, const QString &mouth,
               const QString &ear, const QString &dial = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PHONE_PLAYER"), QStringLiteral("alsa,pulse"));
        environment.insert(QStringLiteral("PHONE_SOURCE"), QStringLiteral("alsa,pulse"));
        environment.insert(QStringLiteral("PULSE_SOURCE"), mouth);
        environment.insert(QStringLiteral("PULSE_SINK"), ear);
        m_phone.setProcessEnvironment(environment);
        m_phone.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{m_dir.filePath(QStringLiteral("phone")), account, pin, listen, QString()};
        if (!dial.isEmpty())
            arguments << QStringLiteral("-e") << QStringLiteral("/dial ") + dial;
        m_phone.start(QStringLiteral(QUORVANE_RIG_DIR "/phone.sh"), arguments);
        m_phone.waitForStarted(3000);
    }
    ~SoundPhone()
    {
        m_phone.terminate();
        if (!m_phone.waitForFinished(3000)) {
            m_phone.kill();
            m_phone.waitForFinished(3000);
        }
    }
    SoundPhone(const SoundPhone &) = delete;
    SoundPhone &operator=(const SoundPhone &) = delete;

    bool output(const char *text)
    {
        return (m_log += QString::fromUtf8(m_phone.readAll())).contains(QLatin1String(text));
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_phone;
};

struct Figures {
    tone::Report nearHeard; // what the subscriber's side heard of the far tone
    tone::Report farHeard;  // what the far phone heard of the subscriber's tone
    std::optional<double> delayMs;
    QString engine;
};

// The call is up: the far mouth says a steady tone while both ears are recorded, then bursts while the probe
// records the far mouth beside the near ear.
Figures measure(int seconds, const QString &nearEarMonitor, const QTemporaryDir &files)
{
    Figures figures;
    const SoundProbe::Listener nearEar(nearEarMonitor, wav::SampleRate);
    const SoundProbe::Listener farEar(QStringLiteral("far_ear.monitor"), wav::SampleRate);
    QProcess mouth;
    mouth.start(QStringLiteral("paplay"),
                {QStringLiteral("--device=far_mouth_feed"), QStringLiteral("--latency-msec=20"),
                 writeTone(files.filePath(QStringLiteral("tone.wav")), FarTone, seconds * 1000)});
    QTest::qWait(seconds * 1000 + 500);
    figures.nearHeard = tone::judge(SoundProbe::samplesOf(nearEar.samples()), wav::SampleRate, FarTone);
    figures.farHeard = tone::judge(SoundProbe::samplesOf(farEar.samples()), wav::SampleRate, SubscriberTone);
    mouth.waitForFinished(3000);

    const QString left = probeSide(QStringLiteral("far_mouth_feed.monitor"), QStringLiteral("front-left"));
    const QString right = probeSide(nearEarMonitor, QStringLiteral("front-right"));
    QProcess recorder;
    const QString probeFile = files.filePath(QStringLiteral("probe.raw"));
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--device=probe.monitor"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--channels=2"), QStringLiteral("--rate=8000"), QStringLiteral("--latency-msec=20"),
                    probeFile});
    recorder.waitForStarted(3000);
    QTest::qWait(500);
    mouth.start(QStringLiteral("paplay"),
                {QStringLiteral("--device=far_mouth_feed"), QStringLiteral("--latency-msec=20"),
                 writeBursts(files.filePath(QStringLiteral("bursts.wav")), 10)});
    mouth.waitForFinished(15000);
    QTest::qWait(1000);
    recorder.terminate();
    recorder.waitForFinished(3000);
    runPactl({QStringLiteral("unload-module"), left});
    runPactl({QStringLiteral("unload-module"), right});
    QFile probe(probeFile);
    if (probe.open(QIODevice::ReadOnly))
        figures.delayMs = medianDelayMs(SoundProbe::samplesOf(probe.readAll()));
    return figures;
}

void print(const char *who, const Figures &f)
{
    const auto direction = [](const tone::Report &r, double hz) {
        return r.isTone(hz) ? QStringLiteral("%1 dropouts/min %2 breaks/min")
                                  .arg(r.perMinute(r.dropouts), 5, 'f', 1)
                                  .arg(r.perMinute(r.phaseBreaks), 5, 'f', 1)
                            : QStringLiteral("tone not heard (%1 Hz over %2 s)")
                                  .arg(r.frequency, 0, 'f', 0)
                                  .arg(r.seconds, 0, 'f', 1);
    };
    std::printf("%-22s heard by the subscriber: %s | heard by the far phone: %s | mouth-to-ear %s%s\n", who,
                qPrintable(direction(f.nearHeard, FarTone)), qPrintable(direction(f.farHeard, SubscriberTone)),
                f.delayMs ? qPrintable(QStringLiteral("%1 ms").arg(*f.delayMs, 0, 'f', 0)) : "not measured",
                f.engine.isEmpty() ? "" : qPrintable(QStringLiteral(" | engine: ") + f.engine));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    RigBench bench(argc, argv);
    addBenchDevices();
    QTemporaryDir files;
    bench.f.app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
    bench.f.app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
    std::printf("voice through the rig and a private sound server, %d s of tone a call (%s)\n", seconds,
                qEnvironmentVariable("QUORVANE_SOUND_SERVER", QStringLiteral("pulseaudio")).toUtf8().constData());

    // Ours: the program as 1001 calls the far phone, 1002.
    {
        SoundPhone far(QStringLiteral("1002"), QStringLiteral("4321"), QStringLiteral("127.0.0.8:45090"),
                       QStringLiteral("far_mouth"), QStringLiteral("far_ear"));
        if (!bench.startUp())
            return 1;
        bench.f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QTest::qWait(1000);
        const Screen screen{bench.f.app->window};
        screen.dial(QStringLiteral("1002"));
        if (!QTest::qWaitFor([&] { return screen.text("lblmsg") == QLatin1String("Connected to: 1002"); }, 10000)) {
            std::printf("Quorvane: the call did not connect (%s)\n", qPrintable(screen.text("lblmsg")));
            return 1;
        }
        Figures ours = measure(seconds, QStringLiteral("quorvane_speaker.monitor"), files);
        ours.engine = screen.text("lblCallQuality") + QLatin1Char(' ') +
                      screen.label("lblCallQuality")->toolTip().replace(QLatin1Char('\n'), QLatin1Char(' '));
        screen.click("Picture13");
        QTest::qWait(2000);
        print("Quorvane -> baresip", ours);
        bench.f.app.reset();
    }
    QTest::qWait(2000);
    // The reference: baresip as 1001, with the same mouth and an ear of its own, calls the same far phone.
    {
        SoundPhone far(QStringLiteral("1002"), QStringLiteral("4321"), QStringLiteral("127.0.0.8:45090"),
                       QStringLiteral("far_mouth"), QStringLiteral("far_ear"));
        QTest::qWait(2000);
        SoundPhone near(QStringLiteral("1001"), QStringLiteral("1234"), QStringLiteral("127.0.0.9:45190"),
                        QStringLiteral("quorvane_mic"), QStringLiteral("near_ear"), QStringLiteral("1002"));
        if (!QTest::qWaitFor([&] { return near.output("Call established"); }, 15000)) {
            std::printf("baresip: the call did not connect\n");
            return 1;
        }
        print("baresip -> baresip", measure(seconds, QStringLiteral("near_ear.monitor"), files));
    }
    return 0;
}
