#include "application.h"

#include "core/file_helpers.h"
#include "core/keychain_secret_store.h"
#include "debug_switch_signal.h"
#include "login/login_window.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStandardPaths>

namespace {

SecretStore &secretsFor(Application::Options &options, std::unique_ptr<SecretStore> &own)
{
    if (options.secrets)
        return *options.secrets;
    own = std::make_unique<KeychainSecretStore>();
    return *own;
}

} // namespace

Application::Options Application::defaults()
{
    Options options;
    options.programFolder = ProgramFolder();
    options.soundFolder = QApplication::applicationDirPath();
    options.paths = {QApplication::applicationDirPath() + QStringLiteral("/Launcher"), PrivateTempFolder(),
                     TimeZoneDatabasePath(), QDate::currentDate().year(),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zones.dat")};
    // Machines without sound cards (the test rig, a headless demo) play and record files instead.
    options.engine = {options.programFolder, qEnvironmentVariableIsSet("QUORVANE_FILE_AUDIO"),
                      qEnvironmentVariable("QUORVANE_PLAY_FILE"), qEnvironmentVariable("QUORVANE_RECORD_FILE")};
    options.engineLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-engine.so");
    options.soundLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-sounds.so");
    return options;
}

Application::Application(Options opts)
    : options(std::move(opts))
    , deployment(DeploymentConfig::load())
    , store(options.settingsFile.isEmpty() ? SettingsStore() : SettingsStore(options.settingsFile))
    , log(options.programFolder, state.DebugSetting)
    , configuration(state, store, deployment, secretsFor(options, ownSecrets), log)
    , instance(options.programFolder, options.instanceName)
    , requester(state, log, deployment)
    , api{state, log, configuration, deployment, requester}
    , session(api)
    , signedApi(api, session)
    , provisioning(api, signedApi)
    , balance(api, signedApi)
    , rates(api, signedApi, provisioning)
    , window(state, log, zones)
    , engine(options.engineLibrary, options.engine)
    , sounds(options.soundFolder, options.soundLibrary, state, log)
    , host(window, state, sounds)
    , registration(state, log, engine, deployment, host)
    , events(state, log, engine, registration, host)
    , calls(state, log, engine, rates, host)
    , network(calls)
    , debugSwitch(deployment.DebugSwitchPrefix, deployment.DebugSwitchCode)
    , lifecycle(state, log, configuration, store, instance, zones, window, options.paths)
{
    window.setLifecycle(&lifecycle);
    window.setEventPump([this] { events.pump(); });
    window.setShutdownVoiceEngine([this] { registration.ShutdownVoiceEngine(); });
    window.setCallControl(&calls);
    window.setSoundPlayer([this](const QString &name) { sounds.PlayFile(name); });
    window.setNumberChangedHandler([this](const QString &text) {
        SignalDebugSwitch(debugSwitch.onNumberChanged(text, state.DebugSetting),
                          [this] { registration.ApplyEngineDebug(); });
    });
    host.setCallControl(&calls);
    host.setRegisteredHandler([this] {
        network.start();
        sleep.start();
    });
    QObject::connect(&network, &NetworkWatch::reconnected, &window, [this] { registration.refreshLine(); });
    QObject::connect(&sleep, &SleepWatch::resumed, &window, [this] { registration.refreshLine(); });
    if (options.withLoginWindow) {
        window.setLoginFactory([this]() {
            return new frnLogin({state, log, configuration, session, provisioning, balance, window,
                                 [this] { events.ResponseDesc(24000, SipRegistration::StartEncryptionPhase); },
                                 [this] {
                                     registration.ShutdownVoiceEngine();
                                 }});
        });
    }
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &Pelorin1::bringToFront);
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, [this] { endForTheSystem(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [this] { endForTheSystem(); });
}

void Application::endForTheSystem()
{
    state.ShutdownRequested = true;
    window.unloadAll();
}

Application::~Application()
{
    registration.ShutdownVoiceEngine();
}
