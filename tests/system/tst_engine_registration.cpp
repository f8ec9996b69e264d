/*
 * Registers account 1001 with the real Linphone engine through SipRegistration, routing the
 * engine's events back to it by hand. PumpView stands in for the window and records each outcome.
 * The loop pumps the engine every 10 ms until a registration or a failure is shown or 40 seconds
 * pass. It then prints the day log and expects exactly one registration and no failure.
 */
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "support/test_home.h"
#include "telephony/engine/linphone_engine.h"
#include "telephony/registration.h"

#include <QElapsedTimer>

namespace {

// Records what SipRegistration would show: the pump flag, each failure text in order, and a count
// of registrations.
struct PumpView final : RegistrationView {
    bool pump = false;
    QStringList failures;
    int registered = 0;
    void setEventPumpEnabled(bool on) override { pump = on; }
    void showLoginFailure(const QString &text) override { failures << text; }
    void showRegistered() override { ++registered; }
};

} // namespace

// The real engine registering through the reference encryption server to the rig's registrar.
class TestEngineRegistration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void registersThroughTheEncryptionServer()
    {
        QTemporaryDir dir;
        ProcessState state;
        state.DebugSetting = QStringLiteral("1");
        ActivityLog log(dir.path(), state.DebugSetting);
        log.LogAlways(QStringLiteral("start"));
        const DeploymentConfig deployment = DeploymentConfig::load();
        LinphoneEngine engine({dir.path(), true, {}, {}});
        PumpView view;
        SipRegistration registration(state, log, engine, deployment, view);
        state.Account = QStringLiteral("1001");
        state.Pin = QStringLiteral("1234");
        state.EncryptionKey = deployment.DefaultEncryptionKey;
        state.EncryptionServers = {QStringLiteral("127.0.0.1:45062")};
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.CheckingEncryption = true;
        state.SipClientPort = 52000;
        state.UserAgent = QStringLiteral("quorvane winpc/1.0.0");
        // No other call before the loop starts the attempt, so the registration is entered through
        // its failure handler with cause 0 once the state is filled in.
        registration.onRegistrationFailed(0);
        QElapsedTimer clock;
        clock.start();
        while (view.registered == 0 && view.failures.isEmpty() && clock.elapsed() < 40000) {
            engine.iterate();
            int code = 0, cause = 0;
            // Only code 21000 (to onRegistered) and code 24000 (to onRegistrationFailed with its
            // cause) are forwarded; any other event is read and dropped.
            if (engine.GetLastEvent(code, cause)) {
                if (code == 21000)
                    registration.onRegistered();
                else if (code == 24000)
                    registration.onRegistrationFailed(cause);
            }
            QTest::qWait(10);
        }
        // The log is printed before the checks, so a failed comparison still leaves the trace in
        // the output.
        QFile file(log.dayFilePath(QDate::currentDate()));
        file.open(QIODevice::ReadOnly);
        qDebug().noquote() << file.readAll();
        QCOMPARE(view.failures, QStringList());
        QCOMPARE(view.registered, 1);
        // Reached only when both checks pass, because a failed QCOMPARE returns from the slot.
        registration.ShutdownVoiceEngine();
    }
};

QV_TEST_MAIN(TestEngineRegistration)
#include "tst_engine_registration.moc"
