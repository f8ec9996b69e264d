/*
 * Builds the program's core objects as main() wires them, each rooted in one temporary folder, so
 * no two tests share settings, logs or start-up files. Members are built in declaration order, so
 * each one's dependencies are declared above it. startUp() then adds the time-zone startup and the
 * lifecycle and runs the start.
 */
#pragma once

#include "core/activity_log.h"
#include "core/app_lifecycle.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "core/single_instance.h"
#include "services/time_zone_startup.h"
#include "shell/main_window.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"

#include <QSettings>
#include <QTemporaryDir>

// The program as main() wires it, with its settings, log, keyring and folders of its own.
struct AppFixture {
    // Declared first because every path below is taken from it.
    QTemporaryDir dir;
    ProcessState state;
    DeploymentConfig deployment = DeploymentConfig::load();
    SettingsStore store{dir.filePath(QStringLiteral("Quorvane.conf"))};
    ActivityLog log{dir.filePath(QStringLiteral("data")), state.DebugSetting};
    FakeSecretStore secrets;
    // Holds references to state, store, deployment, secrets and log, which are all built above it.
    Configuration configuration{state, store, deployment, secrets, log};
    SingleInstance instance{dir.path(), QStringLiteral("quorvane-fixture")};
    TimeZoneTable zones;
    Pelorin1 window{state, log, zones};
    StartupPaths paths{dir.filePath(QStringLiteral("Launcher")), dir.filePath(QStringLiteral("tmp"))};
    TimeZoneSource zoneSource{TimeZoneDatabasePath(), 2026, dir.filePath(QStringLiteral("cache/zones.dat"))};
    std::unique_ptr<TimeZoneStartup> zoneStartup;
    std::unique_ptr<AppLifecycle> lifecycle;

    AppLifecycle::Outcome startUp()
    {
        // Built only when startUp runs, so any changes a test makes to the members beforehand are
        // in place when these take them.
        zoneStartup = std::make_unique<TimeZoneStartup>(zones, state, log, zoneSource);
        lifecycle =
            std::make_unique<AppLifecycle>(state, log, configuration, store, instance, *zoneStartup, window, paths);
        // Set before lifecycle->startUp(), so the window already holds the lifecycle while
        // start-up runs.
        window.setLifecycle(lifecycle.get());
        return lifecycle->startUp();
    }
    QString logText() const { return DayLogText(log); }
    QString raw(const QString &name) const
    {
        // Reads the file straight through QSettings in INI format rather than through the store,
        // so the test sees the value as stored.
        return QSettings(store.filePath(), QSettings::IniFormat).value(name).toString();
    }
};
