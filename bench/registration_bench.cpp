// Registration cost: from the Login press to the registered event through the encryption server, beside a
// plain liblinphone registration straight to the registrar, on the same rig.
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "plain_core.h"
#include "support/local_provider.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "telephony/engine/linphone_engine.h"
#include "telephony/registration.h"

#include <linphone++/linphone.hh>

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

// Counts each registered and failed outcome; the event-pump switch is ignored because
// throughGateway pumps the engine itself.
struct CountingView final : RegistrationView {
    int registered = 0;
    int failed = 0;
    void setEventPumpEnabled(bool) override {}
    void showLoginFailure(const QString &) override { ++failed; }
    void showRegistered() override { ++registered; }
};

// Takes its copy by value, so sorting leaves the caller's list alone; with an even count it picks
// the upper middle, e.g. four values give index 2, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds a fresh state, log, engine and registration for each run, then pumps the engine and Qt
// events until one outcome arrives or 40 s pass; returns the elapsed milliseconds, or -1 when it
// did not register.
double throughGateway(const QString &folder, int port)
{
    ProcessState state;
    QString debug = QStringLiteral("0");
    ActivityLog log(folder, debug);
    const DeploymentConfig deployment = DeploymentConfig::load();
    LinphoneEngine engine({folder, true, {}, {}});
    CountingView view;
    SipRegistration registration(state, log, engine, deployment, view);
    state.Account = QStringLiteral("1001");
    state.Pin = QStringLiteral("1234");
    state.EncryptionKey = deployment.DefaultEncryptionKey;
    state.EncryptionServers = {QStringLiteral("127.0.0.1:45062")};
    state.SipServers = {QStringLiteral("127.0.0.1:45060")};
    state.CheckingEncryption = true;
    state.SipClientPort = port;
    QElapsedTimer clock;
    clock.start();
    // The clock is already running when registration is started through the failure handler with
    // StartEncryptionPhase, so the whole path to registration is timed.
    registration.onRegistrationFailed(SipRegistration::StartEncryptionPhase);
    while (view.registered == 0 && view.failed == 0 && clock.elapsed() < 40000) {
        engine.iterate();
        int code = 0, cause = 0;
        qint32 call = 0;
        // Code 21000 goes to onRegistered and any other event to onRegistrationFailed with its
        // cause; with no event waiting, processEvents blocks up to 1 ms instead of spinning.
        if (engine.GetLastEvent(code, cause, call))
            code == 21000 ? registration.onRegistered() : registration.onRegistrationFailed(cause);
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    // Read before shutdown so teardown is not counted; nanoseconds keep sub-millisecond
    // resolution.
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    registration.ShutdownVoiceEngine();
    return view.registered ? ms : -1;
}

// Latches done once any account reaches Ok; later state changes never clear it.
class Registered final : public linphone::CoreListener {
public:
    bool done = false;
    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &,
                                           const std::shared_ptr<linphone::Account> &,
                                           linphone::RegistrationState state, const std::string &) override
    {
        done = done || state == linphone::RegistrationState::Ok;
    }
};

// The same timing loop for the plain core; the clock starts before the core is created, so its
// start-up is counted too.
double direct(const QString &folder, int port)
{
    QElapsedTimer clock;
    clock.start();
    auto listener = std::make_shared<Registered>();
    auto core = StartPlainCore({folder, QStringLiteral("direct.rc"), port, 0, {}, {}}, listener);
    while (!listener->done && clock.elapsed() < 40000) {
        core->iterate();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    StopPlainCore(core, listener);
    return listener->done ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    TestHome home;
    QCoreApplication app(argc, argv);
    // Defaults to 15 runs.
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Error);
    LocalProvider provider(1);
    SipRig rig(provider.databasePath());
    QTemporaryDir folder;
    std::vector<double> gateway, plain;
    for (int i = 0; i < runs; ++i) {
        // Gateway runs use SIP ports 53000+2i and plain runs 54000+2i, which collide only when i
        // differs by 500.
        gateway.push_back(throughGateway(folder.path(), 53000 + 2 * i));
        plain.push_back(direct(folder.path(), 54000 + 2 * i));
    }
    QTextStream out(stdout);
    out.setRealNumberPrecision(3);
    out << "registration on the rig, median of " << runs << " runs each\n";
    out << "  Login press to registered, through the encryption server: " << median(gateway) << " ms\n";
    out << "  plain liblinphone registration to the registrar:          " << median(plain) << " ms\n";
    // A failed run enters its median as -1.
    out << "  ratio: " << median(gateway) / median(plain) << " (aim: below 1.3)\n";
    return 0;
}
