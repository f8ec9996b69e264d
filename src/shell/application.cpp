/*
 * Assembles the whole program. Application owns every service and window as a member, builds them
 * in one initializer list and wires them together with callbacks in the constructor body. Options
 * supplies replacements for the secret store, the voice engine and the sound output, or leaves the
 * real ones; defaults() fills it for a normal run. startUp hands the link in the options to the
 * lifecycle and then to the link dialer. System termination and session end both go through
 * endForTheSystem, and the destructor shuts the voice engine down.
 */
#include "application.h"

#include "chrome/message_box.h"
#include "core/file_helpers.h"
#include "core/keychain_secret_store.h"
#include "debug_switch_signal.h"
#include "dial_pad_tab.h"
#include "login/login_window.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QSessionManager>
#include <QStandardPaths>

namespace {

// An injected store is used when present. Otherwise a keychain store is created and owned through
// own, which must outlive the returned reference.
SecretStore &secretsFor(Application::Options &options, std::unique_ptr<SecretStore> &own)
{
    if (options.secrets)
        return *options.secrets;
    own = std::make_unique<KeychainSecretStore>();
    return *own;
}

// Same choice for the engine: the injected one, or a LoadedVoiceEngine from engineLibrary kept
// alive by own.
VoiceEngine &engineFor(Application::Options &options, std::unique_ptr<LoadedVoiceEngine> &own)
{
    if (options.voiceEngine)
        return *options.voiceEngine;
    own = std::make_unique<LoadedVoiceEngine>(options.engineLibrary, options.engine);
    return *own;
}

// A soundOutput factory in the options replaces the sound library as the place where sounds play.
SoundPlayer makeSounds(const Application::Options &options, SoundLibrary &library, const ProcessState &state,
                       const ActivityLog &log)
{
    if (options.soundOutput)
        return SoundPlayer(options.soundFolder, options.soundOutput(), state, log);
    return SoundPlayer(options.soundFolder, library, state, log);
}

} // namespace

Application::Options Application::defaults()
{
    Options options;
    options.programFolder = ProgramFolder();
    options.soundFolder = QApplication::applicationDirPath();
    options.paths = {QApplication::applicationDirPath() + QStringLiteral("/Launcher"), PrivateTempFolder()};
    // The zones use this year's rules, and the finished table is cached under the user's cache
    // location.
    options.zones = {TimeZoneDatabasePath(), QDate::currentDate().year(),
                     QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zones.dat")};
    // Machines without sound cards (the test rig, a headless demo) play and record files instead.
    options.engine = {options.programFolder, qEnvironmentVariableIsSet("QUORVANE_FILE_AUDIO"),
                      qEnvironmentVariable("QUORVANE_PLAY_FILE"), qEnvironmentVariable("QUORVANE_RECORD_FILE")};
    // The three libraries are loaded from the executable's folder.
    options.engineLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-engine.so");
    options.soundLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-sounds.so");
    options.mixerLibrary = QApplication::applicationDirPath() + QStringLiteral("/libquorvane-mixer.so");
    return options;
}

Application::Application(Options opts)
    : options(std::move(opts))
    , deployment(DeploymentConfig::load())
    , store(options.settingsFile.isEmpty() ? SettingsStore() : SettingsStore(options.settingsFile))
    , log(options.programFolder, state.DebugSetting)
    , configuration(state, store, deployment, secretsFor(options, ownSecrets), log)
    , instance(options.programFolder, options.instanceName)
    , zoneStartup(zones, state, log, options.zones)
    , requester(state, log, deployment)
    , api{state, log, configuration, deployment, requester}
    , session(api)
    , signedApi(api, session)
    , provisioning(api, signedApi)
    , balance(api, signedApi)
    , rates(api, signedApi, provisioning)
    , recharge(api, signedApi, provisioning, balance)
    , history(api, signedApi, provisioning)
    , sms(api, signedApi, balance)
    , callerId(api, signedApi)
    , localAgents(api, signedApi)
    , signUp(api, signedApi)
    , window(state, log, zones)
    , engine(engineFor(options, ownEngine))
    , soundLibrary(options.soundLibrary)
    , sounds(makeSounds(options, soundLibrary, state, log))
    , soundLevels(state, log, options.mixerLibrary)
    , audio{state,
            log,
            store,
            soundLevels,
            [this](QString &error) {
                // Audio settings take their output from the same override as the sound player, so
                // both play through one source.
                return options.soundOutput ? options.soundOutput() : soundLibrary.createOutput(error);
            },
            [this](QString &error) { return soundLibrary.createRecorder(error); },
            options.soundFolder + QStringLiteral("/wav/audiotuning.wav"),
            GetAppDataFolder() + QStringLiteral("/quorvanetest.wav"),
            [this](int slider, int level) {
                // Levels measured during tuning are shown on the dial pad's sliders.
                window.dialPad().showLevel(slider, level);
            }}
    , host(window, state, sounds)
    , registration(state, log, engine, deployment, host)
    , calls(state, log, engine, rates, window.dialPad(), host)
    , events(state, log, engine, registration, calls, window.dialPad(), host)
    , network(calls)
    , debugSwitch(deployment.DebugSwitchPrefix, deployment.DebugSwitchCode)
    , lifecycle(state, log, configuration, store, instance, zoneStartup, window, options.paths)
    , accountServices{recharge,
                      history,
                      sms,
                      callerId,
                      localAgents,
                      [this](const QString &text) { window.setBalance(text); },
                      deployment.ShowLocalAgents,
                      [this] { return store.ReadSetting(QStringLiteral("SPENDING_LIMIT")); },
                      [this](const QString &limit) {
                          // The new limit is saved and also passed straight to the call control,
                          // so calls do not need to read the setting again.
                          store.WriteSetting(QStringLiteral("SPENDING_LIMIT"), limit);
                          calls.setSpendingLimit(limit);
                      },
                      [this] { return store.ReadSetting(QStringLiteral("START_HIDDEN")) == QLatin1String("1"); },
                      [this](bool hidden) {
                          // Stored as "1" or "0"; only "1" reads back as true.
                          store.WriteSetting(QStringLiteral("START_HIDDEN"),
                                             hidden ? QStringLiteral("1") : QStringLiteral("0"));
                      },
                      [this] { credit.recharged(); },
                      &lineTest,
                      nullptr,
                      {}}
    , links(state, log, window, calls)
    , credit(state, window, deployment.OpenFundsOnNoCredit)
    , lineTest(state, log, engine, registration, deployment, window, calls, store, std::make_unique<HandshakeProbe>())
{
    // The contact book exists only when the deployment shows contacts. Otherwise contacts stays
    // null, dialNumber stays empty and no numbers are named.
    if (deployment.ShowContacts) {
        contactBook = std::make_unique<ContactBook>(options.programFolder + QStringLiteral("/contacts.db"),
                                                    [this](const QString &line) { log.LogAlways(line); });
        accountServices.contacts = contactBook.get();
        accountServices.dialNumber = [this](const QString &number) {
            dialContact(number);
        };
        // The dial pad and the call host both name numbers from the book through this lambda,
        // which reaches contactBook through this.
        const auto nameFor = [this](const QString &number) {
            return contactBook->nameFor(number);
        };
        window.dialPad().setContactNames(nameFor);
        host.setContactNames(nameFor);
    }
    window.setAccountServices(&accountServices);
    window.setAudio(&audio);
    // The saved limit is applied once here; later changes go through the setter above.
    calls.setSpendingLimit(store.ReadSetting(QStringLiteral("SPENDING_LIMIT")));
    // Calls use the devices in use: the chosen ones, or the defaults while those are unplugged.
    soundLevels.setRouteHandler(
        [this](const QString &playback, const QString &recording) { engine.setSoundDevices(playback, recording); });
    window.setLifecycle(&lifecycle);
    // The window and the call control pump the same engine events.
    window.setEventPump([this] { events.pump(); });
    calls.setEventPump([this] { events.pump(); });
    window.setShutdownVoiceEngine([this] { registration.ShutdownVoiceEngine(); });
    DialPadTab &dialPad = window.dialPad();
    dialPad.setCallControl(&calls);
    dialPad.setNoCreditHandler([this](const QString &number) { credit.refused(number); });
    dialPad.setSoundPlayer([this](const QString &name) { sounds.PlayFile(name); });
    dialPad.setLevelHandler(
        [this](int slider, int level) { soundLevels.applyLevel(static_cast<SoundLevels::Slider>(slider), level); });
    dialPad.setNumberChangedHandler([this](const QString &text) {
        // Each change of the typed number goes to the debug switch, and the engine's debug setting
        // is re-applied through the callback.
        SignalDebugSwitch(debugSwitch.onNumberChanged(text, state.DebugSetting),
                          [this] { registration.ApplyEngineDebug(); });
    });
    host.setCallControl(&calls);
    // Once the line is registered, the network and sleep watchers start and the link dialer is
    // told the line is ready.
    host.setRegisteredHandler([this] {
        network.start();
        sleep.start();
        links.lineReady();
    });
    // A network reconnect or a wake from sleep refreshes the line registration.
    QObject::connect(&network, &NetworkWatch::reconnected, &window, [this] { registration.refreshLine(); });
    QObject::connect(&sleep, &SleepWatch::resumed, &window, [this] { registration.refreshLine(); });
    // Without withLoginWindow, no login factory is set.
    if (options.withLoginWindow) {
        window.setLoginFactory([this]() {
            // A login window is built each time the main window asks for one. Sign-up is offered
            // only when the deployment shows registration.
            return new frnLogin({state,
                                 log,
                                 configuration,
                                 session,
                                 provisioning,
                                 balance,
                                 window,
                                 [this] { events.beginLogin(); },
                                 [this] { registration.ShutdownVoiceEngine(); },
                                 deployment.ShowRegistration ? &signUp : nullptr,
                                 deployment.TermsOfUseUrl,
                                 {options.paths.tempFolder, deployment.InstallerPublicKey, deployment.ExtraCaFile},
                                 options.paths.launcherProgram});
        });
    }
    // Another start of the program brings this window to the front, and a link it received goes to
    // the link dialer.
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &Pelorin1::bringToFront);
    QObject::connect(&instance, &SingleInstance::linkReceived, &links, &LinkDialer::take);
    // Termination signals and the session manager's commit-data request both end the program the
    // same way.
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window, [this] { endForTheSystem(); });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [this] { endForTheSystem(); });
}

AppLifecycle::Outcome Application::startUp()
{
    // The link is taken only when start-up leaves the program running.
    const AppLifecycle::Outcome outcome = lifecycle.startUp(options.link);
    if (outcome == AppLifecycle::Outcome::Running && !options.link.isEmpty())
        links.take(options.link);
    return outcome;
}

void Application::dialContact(const QString &number)
{
    // A contact is never dialled during a call; the user is told and nothing changes.
    if (state.InCall) {
        AppMessageBox(QStringLiteral("Finish the call in progress before you dial ") + number + QLatin1Char('.'),
                      &window, true);
        return;
    }
    // The ordinary way: the number in the box, the dial pad in front, its rate looked up.
    window.SelectTab(0);
    window.dialPad().dial(number);
}

void Application::endForTheSystem()
{
    // The flag is set before the windows unload, so it is already in place while they close.
    state.ShutdownRequested = true;
    window.unloadAll();
}

Application::~Application()
{
    // Runs before any member is destroyed, so the engine shuts down while the registration and the
    // engine it uses still exist.
    registration.ShutdownVoiceEngine();
}
