#pragma once

#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"

#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// A fresh settings file, log folder and keyring, with the project's deployment settings.
struct ConfigFixture {
    QTemporaryDir dir;
    ProcessState state;
    DeploymentConfig deployment = DeploymentConfig::load();
    SettingsStore store{dir.filePath(QStringLiteral("Quorvane.conf"))};
    ActivityLog log{dir.path(), state.DebugSetting};
    FakeSecretStore secrets;
    Configuration configuration{state, store, deployment, secrets, log};

    QString logText() const { return DayLogText(log); }
    // A value as the settings file holds it, scrambled or not.
    QString raw(const QString &name) const
    {
        return QSettings(store.filePath(), QSettings::IniFormat).value(name).toString();
    }
};
