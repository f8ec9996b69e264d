// The voice as it arrives, both ways, through the whole path: the subscriber (the program, through the
// encryption server, its sound through a private sound server) calls a plain SIP phone (baresip) on the rig.
// Beside it, the reference: baresip calling baresip over the same registrar and the same sound server, what
// the network and the sound server give a lean phone. For each it prints, per direction, the dropouts and
// phase breaks a minute of a steady tone, and the one-way mouth-to-ear delay of tone bursts (the mouth and
// the ear recorded side by side in one stereo recording, so that their clocks are one).
//   bench_voice [SECONDS [NETWORK]]   (default 60: the seconds of tone each call carries; only the networks
//                                      whose name holds NETWORK, such as "loss")
#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "rig_bench.h"
#include "support/bad_network.h"
#include "support/main_screen.h"
#include "support/own_network.h"
#include "support/sound_probe.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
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
    BadNetwork::Counts network; // what the bad network did to the leg
    bool survived = false;
    bool farMeasured = true;
    QString engine;
};

// A network the call runs through: commands for the impairer as the call starts, and halfway through the tone
// (it goes away for two seconds, or the client's NAT gives it a new port).
struct NetworkCase {
    const char *name;
    QStringList commands;
    QStringList midway;
};

// The call is up: the far mouth says a steady tone while both ears are recorded, then bursts while the probe
// records the far mouth beside the near ear.
Figures measure(int seconds, const QString &nearEarMonitor, const QTemporaryDir &files,
                const std::function<void()> &midway)
{
    Figures figures;
    const SoundProbe::Listener nearEar(nearEarMonitor, wav::SampleRate);
    const SoundProbe::Listener farEar(QStringLiteral("far_ear.monitor"), wav::SampleRate);
    QProcess mouth;
    mouth.start(QStringLiteral("paplay"),
                {QStringLiteral("--device=far_mouth_feed"), QStringLiteral("--latency-msec=20"),
                 writeTone(files.filePath(QStringLiteral("tone.wav")), FarTone, seconds * 1000)});
    QTest::qWait(seconds * 500);
    midway();
    QTest::qWait(seconds * 500 + 500);
    const auto nearSamples = SoundProbe::samplesOf(nearEar.samples());
    const auto farSamples = SoundProbe::samplesOf(farEar.samples());
    figures.nearHeard = tone::judge(nearSamples, wav::SampleRate, FarTone);
    figures.farHeard = tone::judge(farSamples, wav::SampleRate, SubscriberTone);
    // Each call's recordings, numbered, for a listen afterwards when asked for.
    static int call = 0;
    if (!files.autoRemove()) {
        ++call;
        wav::write(files.filePath(QStringLiteral("call-%1-near.wav").arg(call)).toStdString(), nearSamples);
        wav::write(files.filePath(QStringLiteral("call-%1-far.wav").arg(call)).toStdString(), farSamples);
    }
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

// The floor: what the sound server alone makes of a steady tone played into the subscriber's speaker by a
// client asking 60 ms (as the program does), heard on the speaker's monitor as the calls are.
tone::Report serverAlone(int seconds, const QTemporaryDir &files)
{
    const SoundProbe::Listener ear(QStringLiteral("quorvane_speaker.monitor"), wav::SampleRate);
    QProcess mouth;
    mouth.start(QStringLiteral("paplay"),
                {QStringLiteral("--device=quorvane_speaker"), QStringLiteral("--latency-msec=60"),
                 writeTone(files.filePath(QStringLiteral("alone.wav")), FarTone, seconds * 1000)});
    mouth.waitForFinished(seconds * 1000 + 5000);
    QTest::qWait(500);
    return tone::judge(SoundProbe::samplesOf(ear.samples()), wav::SampleRate, FarTone);
}

void printHeader()
{
    std::printf("%-15s %-8s | %-19s | %-19s | %-7s | %-6s | %-5s | %-8s |\n", "", "", "heard by subscriber",
                "heard by far phone", "mouth-", "leg", "leg", "call");
    std::printf("%-15s %-8s | %9s %9s | %9s %9s | %-7s | %-6s | %-5s | %-8s | %s\n", "network", "phone", "dropouts",
                "breaks", "dropouts", "breaks", "to-ear", "lost", "moved", "survived", "engine");
}

void print(const char *network, const char *who, const Figures &f)
{
    // Both a minute.
    const auto direction = [](const tone::Report &r, double hz) {
        return r.isTone(hz) ? QStringLiteral("%1 %2")
                                  .arg(r.perMinute(r.dropouts), 9, 'f', 1)
                                  .arg(r.perMinute(r.phaseBreaks), 9, 'f', 1)
                            : QStringLiteral("%1").arg(QStringLiteral("not heard"), 19);
    };
    const QString delay = f.delayMs ? QStringLiteral("%1 ms").arg(*f.delayMs, 0, 'f', 0) : QStringLiteral("-");
    const QString lost =
        f.network.lostPercent >= 0 ? QStringLiteral("%1 %").arg(f.network.lostPercent, 0, 'f', 1) : QStringLiteral("-");
    std::printf("%-15s %-8s | %s | %s | %7s | %6s | %5ld | %-8s | %s\n", network, who,
                qPrintable(direction(f.nearHeard, FarTone)),
                qPrintable(f.farMeasured ? direction(f.farHeard, SubscriberTone)
                                         : QStringLiteral("%1").arg(QLatin1Char('-'), 19)),
                qPrintable(delay), qPrintable(lost), f.network.moved, f.survived ? "yes" : "DROPPED",
                qPrintable(f.engine));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    // First of all, while the process has one thread: the bad networks need a namespace of their own.
    const QString noNamespace = OwnNetwork::enter();
    RigBench bench(argc, argv);
    addBenchDevices();
    QTemporaryDir files;
    // BENCH_VOICE_CODECS="PCMU PCMA" provisions other codecs than the provider's.
    if (qEnvironmentVariableIsSet("BENCH_VOICE_CODECS"))
        bench.provider.set(QStringLiteral("codecs"), qEnvironmentVariable("BENCH_VOICE_CODECS"));
    // BENCH_VOICE_KEEP=1 keeps what each call's ears heard, as call-N-near.wav and call-N-far.wav.
    if (qEnvironmentVariableIntValue("BENCH_VOICE_KEEP") == 1) {
        files.setAutoRemove(false);
        std::printf("the calls' recordings are kept in %s\n", qPrintable(files.path()));
    }
    bench.f.app->store.WriteSetting(QStringLiteral("SPK_LEVEL"), QStringLiteral("100"));
    bench.f.app->store.WriteSetting(QStringLiteral("MIC_LEVEL"), QStringLiteral("100"));
    std::printf("voice through the rig and a private sound server, %d s of tone a call (%s)\n", seconds,
                qEnvironmentVariable("QUORVANE_SOUND_SERVER", QStringLiteral("pulseaudio")).toUtf8().constData());

    // The subscriber's own leg is the bad one: ours between the program and the encryption server's media
    // ports, the reference's between its phone's media ports (it sends from the wildcard address) and the
    // media relay. A network change moves the subscriber's SIP as well (ours to the encryption server, the
    // reference's to the registrar).
    std::vector<NetworkCase> cases{{"clean", {}, {}}};
    std::optional<BadNetwork> network;
    if (noNamespace.isEmpty())
        network.emplace(QStringLiteral(QUORVANE_NET_IMPAIRER),
                        QStringList{QStringLiteral("127.0.0.3:41000:41099"), QStringLiteral(":45192:45231")},
                        QStringList{QStringLiteral("127.0.0.1:45062:45062"), QStringLiteral(":45190:45190")},
                        QStringList{QStringLiteral("127.0.0.3 0"), QStringLiteral("127.0.0.4 0"),
                                    QStringLiteral("127.0.0.1 45062"), QStringLiteral("127.0.0.1 45060")});
    const QString noBadNetworks = !noNamespace.isEmpty() ? noNamespace : network->problem();
    if (noBadNetworks.isEmpty())
        cases.insert(cases.end(),
                     {{"1 % loss", {QStringLiteral("loss 0.01")}, {}},
                      {"5 % loss", {QStringLiteral("loss 0.05")}, {}},
                      {"30 ms jitter", {QStringLiteral("delay 40 30")}, {}},
                      {"2 % reordering", {QStringLiteral("delay 20 0"), QStringLiteral("reorder 0.02")}, {}},
                      {"2 s outage", {}, {QStringLiteral("outage 2000")}},
                      {"network change", {}, {QStringLiteral("move 1000")}}});
    else
        std::printf("bad networks: not measured, %s\n", qPrintable(noBadNetworks));
    if (argc > 2) {
        const QString only = QString::fromLocal8Bit(argv[2]);
        std::erase_if(cases, [&](const NetworkCase &c) { return !QLatin1String(c.name).contains(only); });
    }
    const auto setUp = [&](const NetworkCase &c) {
        if (!network)
            return;
        network->command(QStringLiteral("clean"));
        network->command(QStringLiteral("move 0"));
        for (const QString &command : c.commands)
            network->command(command);
        network->counts();
    };
    const auto midway = [&](const NetworkCase &c) {
        return [&network, commands = c.midway] {
            for (const QString &command : commands) {
                if (network)
                    network->command(command);
            }
        };
    };
    printHeader();
    {
        Figures alone;
        alone.nearHeard = serverAlone(seconds, files);
        alone.survived = true;
        alone.farMeasured = false;
        print("sound server", "alone", alone);
    }

    // Ours: the program as 1001 calls the far phone, 1002, once on each network, without logging in again.
    {
        SoundPhone far(QStringLiteral("1002"), QStringLiteral("4321"), QStringLiteral("127.0.0.8:45090"),
                       QStringLiteral("far_mouth"), QStringLiteral("far_ear"));
        if (!bench.startUp())
            return 1;
        bench.f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QTest::qWait(1000);
        const Screen screen{bench.f.app->window};
        const QString connected = QStringLiteral("Connected to: 1002");
        for (const NetworkCase &c : cases) {
            setUp(c);
            screen.dial(QStringLiteral("1002"));
            if (!QTest::qWaitFor([&] { return screen.text("lblmsg") == connected; }, 10000)) {
                std::printf("Quorvane: the call did not connect (%s)\n", qPrintable(screen.text("lblmsg")));
                return 1;
            }
            Figures ours = measure(seconds, QStringLiteral("quorvane_speaker.monitor"), files, midway(c));
            ours.survived = screen.text("lblmsg") == connected;
            ours.network = network ? network->counts() : BadNetwork::Counts{};
            ours.engine = screen.text("lblCallQuality") + QLatin1Char(' ') +
                          screen.label("lblCallQuality")->toolTip().replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (ours.survived)
                screen.click("Picture13");
            QTest::qWait(3000);
            print(c.name, "Quorvane", ours);
        }
        bench.f.app.reset();
    }
    QTest::qWait(2000);
    // The reference: baresip as 1001, with the same mouth and an ear of its own, calls the same far phone.
    for (const NetworkCase &c : cases) {
        setUp(c);
        SoundPhone far(QStringLiteral("1002"), QStringLiteral("4321"), QStringLiteral("127.0.0.8:45090"),
                       QStringLiteral("far_mouth"), QStringLiteral("far_ear"));
        QTest::qWait(2000);
        SoundPhone near(QStringLiteral("1001"), QStringLiteral("1234"), QStringLiteral("127.0.0.9:45190"),
                        QStringLiteral("quorvane_mic"), QStringLiteral("near_ear"), QStringLiteral("1002"));
        if (!QTest::qWaitFor([&] { return near.output("Call established"); }, 15000)) {
            std::printf("baresip: the call did not connect\n");
            return 1;
        }
        Figures reference = measure(seconds, QStringLiteral("near_ear.monitor"), files, midway(c));
        reference.survived = !near.output("terminated") && !near.output("closed");
        reference.network = network ? network->counts() : BadNetwork::Counts{};
        print(c.name, "baresip", reference);
    }
    return 0;
}
