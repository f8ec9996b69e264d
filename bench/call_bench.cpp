// Call cost on the rig: the time from the dial press to the connected event against the answering far end
// (median of six calls), beside the same calls set up by a plain liblinphone core (the library linphonec
// wraps; Debian's linphonec 5.1 never brings its own core's transports up) with the same account straight to
// the registrar; CPU per second of call and resident memory during a G.711 call for both, each side in a
// process of its own, taking turns for three rounds (medians); and the one-way delay of a tone through the echo
// number.
//   bench_call [CALL_SECONDS]
#include "common/wav_file.h"
#include "plain_core.h"
#include "services/call_rates.h"
#include "support/api_fixture.h"
#include "support/local_provider.h"
#include "support/recording_call_view.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "telephony/call_control.h"
#include "telephony/call_events.h"
#include "telephony/engine/linphone_engine.h"

#include <linphone++/linphone.hh>

#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Runs the event loop, calling tick every 10 ms as the program's event pump does, until done or the time-out.
bool tickUntil(const std::function<void()> &tick, const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        tick();
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    timer.start(10);
    if (!done())
        loop.exec();
    return done();
}

// CPU seconds (user and system) used so far by this process, to the microsecond: all its threads, media ones
// included.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

struct Figures {
    double setupMs = -1;
    double cpuPerSecond = 0;
    double residentMb = 0;
};

// Setup time is the median of a few short calls and the long call; CPU and memory come from the long call.
Figures measure(const std::function<Figures(int seconds)> &placeCall, int seconds)
{
    std::vector<double> setups;
    for (int i = 0; i < 5; ++i)
        setups.push_back(placeCall(1).setupMs);
    Figures figures = placeCall(seconds);
    setups.push_back(figures.setupMs);
    std::sort(setups.begin(), setups.end());
    figures.setupMs = setups[setups.size() / 2];
    return figures;
}

// Our program's call logic on the engine through the encryption server.
struct OwnPhone : ApiFixture {
    LinphoneEngine engine;
    RecordingCallView view;
    CallRates rates{context, signedApi, provisioning};
    CallControl control{state, log, engine, rates, view, view};
    SipRegistration registration{state, log, engine, deployment, view};
    CallEvents events{state, log, engine, registration, control, view, view};
    bool registered = false;

    OwnPhone(const QString &providerUrl, const QString &folder, const QString &play, const QString &record)
        : engine({folder, true, play, record})
    {
        state.DebugSetting = QStringLiteral("0");
        state.AuthUrls = {providerUrl + QStringLiteral("/auth")};
        state.DestinationRateUrls = {providerUrl + QStringLiteral("/norvel/destination_rate")};
        session.OpenApiSession();
        state.EncryptionKey = deployment.DefaultEncryptionKey;
        state.EncryptionServers = {QStringLiteral("127.0.0.1:45062")};
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.SipCodecs = QStringLiteral("PCMU PCMA");
        state.CheckingEncryption = true;
        state.SipClientPort = 55100;
        state.RtpPortStart = 56100;
        registration.onRegistrationFailed(SipRegistration::StartEncryptionPhase);
        pumpUntil([this] { return state.LineRegistered; }, 20000);
    }
    bool pumpUntil(const std::function<bool()> &done, int timeoutMs)
    {
        return tickUntil([this] { events.pump(); }, done, timeoutMs);
    }
    Figures call(const QString &number, int seconds)
    {
        Figures figures;
        view.dialled = number;
        QElapsedTimer clock;
        clock.start();
        control.click_call();
        if (!pumpUntil([this] { return state.CallConnected; }, 10000))
            return figures;
        figures.setupMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const qint64 self = QCoreApplication::applicationPid();
        const double cpuBefore = cpuSeconds();
        pumpUntil([] { return false; }, seconds * 1000);
        figures.cpuPerSecond = (cpuSeconds() - cpuBefore) / seconds;
        figures.residentMb = residentMb(self);
        control.Click_Hangup();
        pumpUntil([this] { return !state.CallWrapUpDue; }, 5000);
        return figures;
    }
};

class CallConnected final : public linphone::CoreListener {
public:
    bool registered = false;
    bool connected = false;
    bool ended = false;
    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &,
                                           const std::shared_ptr<linphone::Account> &,
                                           linphone::RegistrationState state, const std::string &) override
    {
        registered = registered || state == linphone::RegistrationState::Ok;
    }
    void onCallStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &,
                            linphone::Call::State state, const std::string &) override
    {
        connected = connected || state == linphone::Call::State::Connected;
        ended = ended || state == linphone::Call::State::Released;
    }
};

// The reference: a plain liblinphone core, registered straight to the registrar with the same account.
Figures plainCall(const QString &folder, const QString &play, const QString &record, const QString &number, int seconds)
{
    Figures figures;
    auto listener = std::make_shared<CallConnected>();
    auto core = StartPlainCore({folder, QStringLiteral("plain.rc"), 57100, 58100, play, record}, listener);
    // G.711 only, as the program's provisioned codecs ask.
    for (const auto &type : core->getAudioPayloadTypes())
        type->enable(type->getMimeType() == "PCMU" || type->getMimeType() == "PCMA");
    const auto iterateUntil = [&](const std::function<bool()> &done, int timeoutMs) {
        return tickUntil([&] { core->iterate(); }, done, timeoutMs);
    };
    const auto placeCall = [&](int callSeconds) {
        Figures call;
        listener->connected = listener->ended = false;
        QElapsedTimer clock;
        clock.start();
        auto callParams = core->createCallParams(nullptr);
        callParams->enableVideo(false);
        auto placed = core->inviteAddressWithParams(
            linphone::Factory::get()->createAddress("sip:" + number.toStdString() + "@127.0.0.1:45060"), callParams);
        if (!placed || !iterateUntil([&] { return listener->connected; }, 10000))
            return call;
        call.setupMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const qint64 self = QCoreApplication::applicationPid();
        const double cpuBefore = cpuSeconds();
        iterateUntil([] { return false; }, callSeconds * 1000);
        call.cpuPerSecond = (cpuSeconds() - cpuBefore) / callSeconds;
        call.residentMb = residentMb(self);
        placed->terminate();
        iterateUntil([&] { return listener->ended; }, 5000);
        return call;
    };
    if (iterateUntil([&] { return listener->registered; }, 10000))
        figures = measure(placeCall, seconds);
    StopPlainCore(core, listener);
    return figures;
}

// The first sample after start that rises above the threshold, in milliseconds from the file's start.
double onsetMs(const QString &path, int threshold)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    const int start = std::max(0, static_cast<int>(data.indexOf("data")) + 8);
    for (int i = start; i + 1 < data.size(); i += 2) {
        const auto sample = static_cast<qint16>(static_cast<quint8>(data[i]) | (static_cast<quint8>(data[i + 1]) << 8));
        if (std::abs(sample) > threshold)
            return (i - start) / 2 * 1000.0 / wav::SampleRate;
    }
    return -1;
}

// One side of the comparison in this process: "--own" or "--plain", the call seconds and the provider's address.
int runSide(const QString &side, int seconds, const QString &providerUrl)
{
    QTemporaryDir folder;
    // A tone burst one second into the call, for the delay through the echo number.
    const QString burst = folder.filePath(QStringLiteral("burst.wav"));
    std::vector<int16_t> samples;
    wav::appendSilence(samples, 1000);
    wav::appendTone(samples, 1000, 0, 300, 12000);
    wav::appendSilence(samples, 3000);
    wav::write(burst.toStdString(), samples);
    const QString heard = folder.filePath(QStringLiteral("heard.wav"));
    Figures figures;
    double delayMs = -1;
    if (side == QLatin1String("--own")) {
        OwnPhone phone(providerUrl, folder.path(), burst, heard);
        // The echo call comes first: the recording then holds its echo alone.
        phone.call(QStringLiteral("9000"), 3);
        const double sent = onsetMs(burst, 4000);
        const double back = onsetMs(heard, 2000);
        if (sent >= 0 && back >= 0)
            delayMs = (back - sent) / 2;
        figures =
            measure([&phone](int callSeconds) { return phone.call(QStringLiteral("9001"), callSeconds); }, seconds);
        phone.registration.ShutdownVoiceEngine();
    } else {
        // The reference has no encryption server: its media go straight to the far end (9002).
        figures = plainCall(folder.path(), burst, heard, QStringLiteral("9002"), seconds);
    }
    QTextStream(stdout) << "figures " << figures.setupMs << ' ' << figures.cpuPerSecond << ' ' << figures.residentMb
                        << ' ' << delayMs << '\n';
    return 0;
}

QStringList sideFigures(const QString &side, int seconds, const QString &providerUrl)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {side, QString::number(seconds), providerUrl});
    child.waitForFinished(seconds * 1000 + 120000);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("figures "))
            return QString::fromLatin1(line).split(QLatin1Char(' ')).mid(1);
    }
    return {QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-1")};
}

// The sides take turns, three rounds each, and each figure is the median of its rounds: the machine's other load
// changes from minute to minute, and both sides meet it alike.
std::pair<QStringList, QStringList> roundsOfFigures(int seconds, const QString &providerUrl)
{
    constexpr int rounds = 3;
    std::array<QList<QStringList>, 2> results;
    for (int round = 0; round < rounds; ++round) {
        results[0] << sideFigures(QStringLiteral("--own"), seconds, providerUrl);
        results[1] << sideFigures(QStringLiteral("--plain"), seconds, providerUrl);
    }
    const auto median = [](const QList<QStringList> &figures) {
        QStringList result;
        for (int column = 0; column < figures.first().size(); ++column) {
            std::vector<double> values;
            for (const QStringList &row : figures)
                values.push_back(row.value(column).toDouble());
            std::sort(values.begin(), values.end());
            result << QString::number(values[values.size() / 2]);
        }
        return result;
    };
    return {median(results[0]), median(results[1])};
}

} // namespace

int main(int argc, char *argv[])
{
    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (first.startsWith(QLatin1String("--"))) {
        QCoreApplication app(argc, argv);
        linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Fatal);
        return runSide(first, QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    }
    TestHome home;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? first.toInt() : 30;
    LocalProvider provider(1);
    SipRig rig(provider.databasePath());
    const QString providerUrl = provider.url(0, QString());
    const auto [own, plain] = roundsOfFigures(seconds, providerUrl);

    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out << "a G.711 call to the answering far end on the rig (9001; the reference 9002, media straight), " << seconds
        << " s of call, medians of three rounds\n";
    out << "                          Quorvane (sealed)   plain liblinphone\n";
    out << "  dial to connected, ms:  " << own[0] << "\t\t" << plain[0] << "\n";
    out << "  CPU s per call second:  " << own[1] << "\t\t" << plain[1] << "\n";
    out << "  resident memory, MB:    " << own[2] << "\t\t" << plain[2] << "\n";
    out << "  setup ratio " << own[0].toDouble() / plain[0].toDouble() << " (aim: within 1.2), CPU ratio "
        << own[1].toDouble() / plain[1].toDouble() << " (aim: within 1.2), memory aim: under 150 MB\n";
    out << "one-way delay of a tone through the echo number (9000): " << own[3] << " ms\n";
    return 0;
}
