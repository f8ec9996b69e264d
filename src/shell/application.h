#pragma once

#include "account_services.h"
#include "api/api_context.h"
#include "api/api_request.h"
#include "api/api_session.h"
#include "api/provisioning.h"
#include "api/signed_api.h"
#include "audio/audio_wizard.h"
#include "audio/sound_levels.h"
#include "core/activity_log.h"
#include "core/app_lifecycle.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "core/single_instance.h"
#include "core/termination_signals.h"
#include "credit_recovery.h"
#include "line_test_host.h"
#include "link_dialer.h"
#include "main_window.h"
#include "network_watch.h"
#include "services/balance.h"
#include "services/call_history.h"
#include "services/call_rates.h"
#include "services/caller_id.h"
#include "services/contact_book.h"
#include "services/local_agents.h"
#include "services/recharge.h"
#include "services/sign_up.h"
#include "services/sms.h"
#include "services/time_zone_startup.h"
#include "sleep_watch.h"
#include "telephony/call_control.h"
#include "telephony/call_events.h"
#include "telephony/debug_switch.h"
#include "telephony/engine/loaded_engine.h"
#include "telephony/registration.h"
#include "telephony/sound/sound_output.h"
#include "telephony/sound/sound_recorder.h"
#include "telephony/sound_library.h"
#include "telephony/sound_player.h"
#include "telephony_host.h"

#include <memory>

class SecretStore;
class SoundOutput;

// The one place that wires the program together: state, settings, log, API client, engine, windows.
class Application final {
public:
    struct Options {
        QString settingsFile;  // empty: the user's settings file
        QString programFolder; // day logs, sip.log, the engine's files
        QString soundFolder;   // holds the "wav" folder of the program's sounds
        QString soundLibrary;  // the sound output library, loaded when the first sound plays
        QString mixerLibrary;  // the sound server's mixer, loaded at the start-up's mixer step
        QString instanceName = QStringLiteral("quorvane");
        SecretStore *secrets = nullptr; // null: the desktop keyring
        StartupPaths paths;
        TimeZoneSource zones;
        EngineOptions engine;
        QString engineLibrary;              // the engine library, loaded when the first login starts the engine
        VoiceEngine *voiceEngine = nullptr; // null: the engine library; tests bring an engine of their own
        // Makes the sound output; null: the sound library, loaded when the first sound plays.
        std::function<std::unique_ptr<SoundOutput>()> soundOutput;
        bool withLoginWindow = true;
        QString link; // a tel: or sip: link from the command line, to dial after the login
    };

    explicit Application(Options options);
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Runs the start-up; a link from the command line goes to the running instance, or waits here for the line.
    AppLifecycle::Outcome startUp();

    // The program's default options on this machine.
    static Options defaults();

    Options options;
    ProcessState state;
    DeploymentConfig deployment;
    SettingsStore store;
    ActivityLog log;
    std::unique_ptr<SecretStore> ownSecrets;
    Configuration configuration;
    SingleInstance instance;
    TimeZoneTable zones;
    TimeZoneStartup zoneStartup;
    ApiRequester requester;
    ApiContext api;
    ApiSession session;
    SignedApi signedApi;
    Provisioning provisioning;
    BalanceService balance;
    CallRates rates;
    RechargeService recharge;
    CallHistoryService history;
    SmsService sms;
    CallerIdService callerId;
    LocalAgentsService localAgents;
    SignUpService signUp;
    Pelorin1 window;
    std::unique_ptr<LoadedVoiceEngine> ownEngine;
    VoiceEngine &engine;
    SoundLibrary soundLibrary;
    SoundPlayer sounds;
    SoundLevels soundLevels;
    AudioWizardContext audio;
    TelephonyHost host;
    SipRegistration registration;
    CallControl calls;
    CallEvents events;
    NetworkWatch network;
    SleepWatch sleep;
    DebugSwitch debugSwitch;
    AppLifecycle lifecycle;
    TerminationSignals termination;
    AccountServices accountServices;
    LinkDialer links;
    CreditRecovery credit;
    LineTestHost lineTest;
    // The address book, when the provider offers it.
    std::unique_ptr<ContactBook> contactBook;

private:
    // A contact's number, dialled the way the dial pad dials.
    void dialContact(const QString &number);
    // The system ends the program (logout, shutdown, a signal): it ends as after a confirmed Exit.
    void endForTheSystem();
};
