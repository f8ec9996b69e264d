#pragma once

#include <QString>

class ActivityLog;
class Configuration;
class SettingsStore;
class SingleInstance;
class StartupHost;
struct ProcessState;

#include "services/time_zones.h"

// Where the start-up finds the things it cleans up and reads.
struct StartupPaths {
    QString launcherProgram;
    QString tempFolder;
    QString timeZoneDatabase;
    int timeZoneYear = 0;
    // Where a copy of the finished zone table is kept between starts; empty for none.
    QString timeZoneCache;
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
                 SingleInstance &instance, TimeZoneTable &zones, StartupHost &host, StartupPaths paths);

    Outcome startUp();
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
    TimeZoneTable &m_zones;
    StartupHost &m_host;
    StartupPaths m_paths;
};
