#include "application.h"

#include "core/file_helpers.h"
#include "core/keychain_secret_store.h"
#include "login/login_window.h"

#include <QApplication>
#include <QDate>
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
    options.paths = {QApplication::applicationDirPath() + QStringLiteral("/Launcher"), PrivateTempFolder(),
                     TimeZoneDatabasePath(), QDate::currentDate().year(),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zones.dat")};
    // Machines without sound cards (the test rig, a headless demo) play and record files instead.
    options.engine = {options.programFolder, qEnvironmentVariableIsSet("QUORVANE_FILE_AUDIO"),
                      qEnvironmentVariable("QUORVANE_PLAY_FILE"), qEnvironmentVariable("QUORVANE_RECORD_FILE")};
    options.engineLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-engine.so");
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
    , window(state, log, zones)
    , engine(options.engineLibrary, options.engine)
    , host(window, state)
    , registration(state, log, engine, deployment, host)
    , events(state, log, engine, registration, host)
    , lifecycle(state, log, configuration, store, instance, zones, window, options.paths)
{
    window.setLifecycle(&lifecycle);
    window.setEventPump([this] { events.pump(); });
    window.setShutdownVoiceEngine([this] { registration.ShutdownVoiceEngine(); });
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
}

Application::~Application()
{
    registration.ShutdownVoiceEngine();
}
