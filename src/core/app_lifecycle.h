#pragma once

#include <QString>

class ActivityLog;
class Configuration;
class SettingsStore;
class SingleInstance;
class StartupHost;
class TimeZoneStep;
struct ProcessState;

// Where the start-up finds the things it cleans up.
struct StartupPaths {
    QString launcherProgram;
    QString tempFolder;
};

// The process's start-up sequence and the write-back when the main window unloads.
class AppLifecycle final {
public:
    enum class Outcome {
        Running,                  // start-up finished; the program runs
        Ended,                    // start-up failed for good; every window is unloaded
        OtherInstance,            // another instance runs and came to the front; this process ends at once, without
                                  // unload processing
        OtherInstanceUnreachable, // another instance holds the lock but did not answer; this process ends too
    };

    AppLifecycle(ProcessState &state, const ActivityLog &log, Configuration &configuration, SettingsStore &store,
                 SingleInstance &instance, TimeZoneStep &zones, StartupHost &host, StartupPaths paths);

    // A link from the command line goes to the running instance when there is one.
    Outcome startUp(const QString &link = {});
    // The main window's query-unload: the three settings back (only when they were loaded) and the stop line.
    void queryUnload();

    static QString startLine();
    static QString stopLine();

private:
    void fail(const QString &logLine, const QString &message);

    ProcessState &m_state;
    const ActivityLog &m_log;
    Configuration &m_configuration;
    SettingsStore &m_store;
    SingleInstance &m_instance;
    TimeZoneStep &m_zones;
    StartupHost &m_host;
    StartupPaths m_paths;
};
