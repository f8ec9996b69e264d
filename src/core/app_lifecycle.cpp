/*
 * Runs the program's start-up and shut-down over the shared process state, the log, the
 * configuration, the settings store, the single-instance guard, the time-zone step and the
 * start-up host. startUp goes in a fixed order: state defaults and form setup, old launchers and
 * installer files, start lines in the log, the instance claim, settings, time zones, the mixer,
 * the audio wizard and then SIP start-up. It reports Running only when all of these pass. The
 * settings, time-zone and mixer failures go through fail; queryUnload writes back loaded values
 * and logs the stop line.
 */
#include "app_lifecycle.h"

#include "activity_log.h"
#include "app_version.h"
#include "configuration.h"
#include "file_helpers.h"
#include "launcher_reaper.h"
#include "os_description.h"
#include "process_state.h"
#include "settings_store.h"
#include "single_instance.h"
#include "startup_host.h"
#include "time_zone_step.h"

#include <QColor>

AppLifecycle::AppLifecycle(ProcessState &state, const ActivityLog &log, Configuration &configuration,
                           SettingsStore &store, SingleInstance &instance, TimeZoneStep &zones, StartupHost &host,
                           StartupPaths paths)
    : m_state(state)
    , m_log(log)
    , m_configuration(configuration)
    , m_store(store)
    , m_instance(instance)
    , m_zones(zones)
    , m_host(host)
    , m_paths(std::move(paths))
{
}

QString AppLifecycle::startLine()
{
    return QStringLiteral("------------------------QUORVANE PC DIALER STARTED------------------------");
}

QString AppLifecycle::stopLine()
{
    return QStringLiteral("------------------------QUORVANE PC DIALER STOPPED------------------------");
}

void AppLifecycle::fail(const QString &logLine, const QString &message)
{
    // Uses LogDebug, so the line is written only while debugging is on; the message and the
    // unloading happen either way.
    m_log.LogDebug(logLine);
    m_host.showFatalMessage(message);
    m_host.unloadAll();
}

AppLifecycle::Outcome AppLifecycle::startUp(const QString &link)
{
    m_host.installHeaderColours();
    m_state.LabelForeColor = QColor(0, 0, 0);
    m_state.ProvisionMode.clear();
    m_host.SetFormObjects();

    m_state.HistoryPageSize = 15;

    m_state.AppVersion = AppVersionText();
    const QString os = GetOsDescription();
    // The log gets the description as read; the state keeps a lower-case copy.
    m_state.OsDescription = os.toLower();
    m_state.UserAgent = QStringLiteral("quorvane winpc/") + m_state.AppVersion;

    EndRunningLaunchers(m_paths.launcherProgram);
    // With no temp folder the installer files are skipped, rather than building paths at the root.
    if (!m_paths.tempFolder.isEmpty()) {
        DeleteFileIfExists(m_paths.tempFolder + QLatin1Char('/') + QLatin1String(InstallerFileName));
        DeleteFileIfExists(m_paths.tempFolder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName));
    }

    m_host.ArrangeTabs();
    m_host.clearLastRegistration();
    m_state.ShutdownRequested = false;

    // LogAlways creates the day file, so the LogDebug lines later in this start have a file to
    // append to.
    m_log.LogAlways(startLine());
    m_log.LogAlways(QStringLiteral("DIALER VERSION = ") + m_state.AppVersion);
    m_log.LogAlways(QStringLiteral("SYSTEM INFO = ") + os);

    // When another instance holds the claim, this start stops here: the outcome tells whether the
    // running instance was reached with the link.
    if (!m_instance.claim())
        return m_instance.activateRunningInstance(2000, link) ? Outcome::OtherInstance
                                                              : Outcome::OtherInstanceUnreachable;
    // The claim can succeed while the channel that later starts use fails; that is only logged and
    // start-up goes on.
    if (!m_instance.channelError().isEmpty())
        m_log.LogAlways(QStringLiteral("A second start cannot reach this instance: ") + m_instance.channelError());

    m_host.HideCallInfoData();

    // The store's last read name goes into the log line.
    if (!m_configuration.LoadSettings()) {
        fail(QStringLiteral("Error Reading Registry Values. (4021), String = ") + m_store.lastNameRead(),
             QStringLiteral("Error loading configuration (4021)"));
        return Outcome::Ended;
    }

    QString zonePlace;
    QStringList zoneNames;
    int zoneSelected = 0;
    // loadTimeZones fills the place, the names and the selected index through its reference
    // arguments; the place is used in the failure line too.
    if (!m_zones.loadTimeZones(zonePlace, zoneNames, zoneSelected)) {
        fail(QStringLiteral("Unable to locate Time Zones information in Registry under the key: ") + zonePlace +
                 QStringLiteral("(4077)"),
             QStringLiteral("Unable to locate Time Zones (4077)"));
        return Outcome::Ended;
    }
    m_host.fillTimeZoneList(zoneNames, zoneSelected);

    QString mixerError;
    if (!m_host.openMixer(mixerError)) {
        fail(QStringLiteral("Unable to find speakers or microphone (4020), ") + mixerError.trimmed(),
             QStringLiteral("Unable to find speakers or microphone (4020)"));
        return Outcome::Ended;
    }

    m_host.prepareCallReport(QStringLiteral("0.0.0.0"), m_state.SipCodecs);

    // An empty wizard state runs the audio wizard. If AppExiting is then set and
    // WizardFromSettings is not, the windows are unloaded and start-up ends.
    if (m_state.AudioWizardState.isEmpty()) {
        m_host.runAudioWizard();
        if (m_state.AppExiting && !m_state.WizardFromSettings) {
            m_host.unloadAll();
            return Outcome::Ended;
        }
    }
    // AppExiting set with WizardFromSettings also set ends start-up here without unloading.
    if (m_state.AppExiting)
        return Outcome::Ended;

    QString loginError;
    // SIP_INIT reports its failure text through loginError, which is logged only as a debug line.
    if (!m_host.SIP_INIT(loginError)) {
        m_log.LogDebug(QStringLiteral("RUN TIME ERROR - ") + loginError);
        m_host.unloadAll();
        return Outcome::Ended;
    }
    // AppExiting may be set during SIP_INIT; then the login window is not finished.
    if (m_state.AppExiting) {
        m_host.unloadAll();
        return Outcome::Ended;
    }
    // Reached only when every step above passed.
    m_host.finishLoginWindow();
    return Outcome::Running;
}

void AppLifecycle::queryUnload()
{
    // Values that were never read are not written back over what is stored.
    if (m_state.SettingsLoaded) {
        // Only the time zone and the two levels are written back here, the levels as decimal text.
        m_store.WriteSetting(QStringLiteral("TIME_ZONE"), m_state.TimeZoneSetting);
        m_store.WriteSetting(QStringLiteral("SPK_LEVEL"), QString::number(m_state.SpeakerLevel));
        m_store.WriteSetting(QStringLiteral("MIC_LEVEL"), QString::number(m_state.MicLevel));
    }
    // The stop line is logged even when settings were never loaded.
    m_log.LogAlways(stopLine());
}
