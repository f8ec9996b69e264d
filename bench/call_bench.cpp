// Call cost on the rig: the time from the dial press to the connected event against the answering far end,
// beside the same call set up by linphonec with the same account; CPU per second of call and resident
// memory during a G.711 call for both; and the one-way delay of a tone through the echo number.
//   bench_call [CALL_SECONDS]
#include "common/wav_file.h"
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

#include <cmath>
#include <unistd.h>

namespace {

// CPU seconds (user and system) used so far by the process, and its resident memory in MB.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(stat.readAll());
    const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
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

// Our program's call logic on the engine through the encryption server.
struct OwnPhone : ApiFixture {
    LinphoneEngine engine;
    RecordingCallView view;
    CallRates rates{context, signedApi, provisioning};
    CallControl control{state, log, engine, rates, view};
    SipRegistration registration{state, log, engine, deployment, view};
    CallEvents events{state, log, engine, registration, view};
    bool registered = false;

    OwnPhone(LocalProvider &provider, const QString &folder, const QString &play, const QString &record)
        : engine({folder, true, play, record})
    {
        state.DebugSetting = QStringLiteral("0");
        state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        state.DestinationRateUrls = {provider.url(0, QStringLiteral("/norvel/destination_rate"))};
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
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            events.pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            usleep(1000);
        }
        return done();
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
        const double cpuBefore = cpuSeconds(self);
        pumpUntil([] { return false; }, seconds * 1000);
        figures.cpuPerSecond = (cpuSeconds(self) - cpuBefore) / seconds;
        figures.residentMb = residentMb(self);
        control.Click_Hangup();
        pumpUntil([this] { return !state.CallWrapUpDue; }, 5000);
        return figures;
    }
};

// linphonec, registered straight to the registrar with the same account, driven through its command line.
Figures linphonecCall(const QString &folder, const QString &number, int seconds)
{
    Figures figures;
    QFile config(folder + QStringLiteral("/linphonec.rc"));
    config.open(QIODevice::WriteOnly);
    config.write("[sip]\nsip_port=57100\n[rtp]\naudio_rtp_port=58100\n[sound]\nplayback_dev_id=\ncapture_dev_id=\n");
    config.close();
    QProcess linphonec;
    linphonec.setProcessChannelMode(QProcess::MergedChannels);
    linphonec.start(QStringLiteral("linphonec"),
                    {QStringLiteral("-c"), config.fileName(), QStringLiteral("-d"), QStringLiteral("0")});
    if (!linphonec.waitForStarted())
        return figures;
    QByteArray seen;
    const auto waitFor = [&](const QByteArray &text, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!seen.contains(text) && clock.elapsed() < timeoutMs) {
            linphonec.waitForReadyRead(20);
            seen += linphonec.readAll();
        }
        return seen.contains(text);
    };
    linphonec.write("soundcard use files\n");
    linphonec.write("register sip:1001@127.0.0.1 sip:127.0.0.1:45060 1234\n");
    if (!waitFor("Registration on sip:127.0.0.1:45060 successful", 10000) && !waitFor("successful", 5000))
        return figures;
    seen.clear();
    QElapsedTimer clock;
    clock.start();
    linphonec.write("call sip:" + number.toLatin1() + "@127.0.0.1:45060\n");
    if (!waitFor("connected", 10000))
        return figures;
    figures.setupMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const double cpuBefore = cpuSeconds(linphonec.processId());
    QThread::sleep(static_cast<unsigned long>(seconds));
    figures.cpuPerSecond = (cpuSeconds(linphonec.processId()) - cpuBefore) / seconds;
    figures.residentMb = residentMb(linphonec.processId());
    linphonec.write("terminate\nquit\n");
    if (!linphonec.waitForFinished(5000))
        linphonec.kill();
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

} // namespace

int main(int argc, char *argv[])
{
    TestHome home;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
    linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Error);
    LocalProvider provider(1);
    SipRig rig(provider.databasePath());
    QTemporaryDir folder;
    // A tone burst one second into the call, for the delay through the echo number.
    const QString burst = folder.filePath(QStringLiteral("burst.wav"));
    std::vector<int16_t> samples;
    wav::appendSilence(samples, 1000);
    wav::appendTone(samples, 1000, 0, 300, 12000);
    wav::appendSilence(samples, 3000);
    wav::write(burst.toStdString(), samples);
    const QString heard = folder.filePath(QStringLiteral("heard.wav"));

    Figures own;
    double delayMs = -1;
    {
        OwnPhone phone(provider, folder.path(), burst, heard);
        own = phone.call(QStringLiteral("9001"), seconds);
        phone.call(QStringLiteral("9000"), 3);
        const double sent = onsetMs(burst, 4000);
        const double back = onsetMs(heard, 2000);
        if (sent >= 0 && back >= 0)
            delayMs = (back - sent) / 2;
        phone.registration.ShutdownVoiceEngine();
    }
    const Figures reference = linphonecCall(folder.path(), QStringLiteral("9001"), seconds);

    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out << "a G.711 call to the answering far end (9001) on the rig, " << seconds << " s\n";
    out << "                          Quorvane (sealed)   linphonec (plain)\n";
    out << "  dial to connected, ms:  " << own.setupMs << "\t\t" << reference.setupMs << "\n";
    out << "  CPU s per call second:  " << own.cpuPerSecond << "\t\t" << reference.cpuPerSecond << "\n";
    out << "  resident memory, MB:    " << own.residentMb << "\t\t" << reference.residentMb << "\n";
    if (reference.setupMs > 0 && reference.cpuPerSecond > 0) {
        out << "  setup ratio " << own.setupMs / reference.setupMs << " (aim: within 1.2), CPU ratio "
            << own.cpuPerSecond / reference.cpuPerSecond << " (aim: within 1.2), memory aim: under 150 MB\n";
    }
    out << "one-way delay of a tone through the echo number (9000): " << delayMs << " ms\n";
    return 0;
}
