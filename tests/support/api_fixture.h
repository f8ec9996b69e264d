#pragma once

#include "api/api_context.h"
#include "api/api_request.h"
#include "api/api_session.h"
#include "api/provisioning.h"
#include "api/signed_api.h"
#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "support/fake_secret_store.h"

#include <QSettings>
#include <QTemporaryDir>

// The API client as the program wires it, with debugging on and a settings file and log of its own.
struct ApiFixture {
    QTemporaryDir dir;
    ProcessState state;
    DeploymentConfig deployment = DeploymentConfig::load();
    SettingsStore store{dir.filePath(QStringLiteral("Quorvane.conf"))};
    ActivityLog log{dir.path(), state.DebugSetting};
    FakeSecretStore secrets;
    Configuration configuration{state, store, deployment, secrets, log};
    ApiRequester requester{state, log, deployment};
    ApiContext context{state, log, configuration, deployment, requester};
    ApiSession session{context};
    SignedApi signedApi{context, session};
    Provisioning provisioning{context, signedApi};

    ApiFixture()
    {
        state.DebugSetting = QStringLiteral("1");
        state.AppVersion = QStringLiteral("1.0.0");
        state.OsDescription = QStringLiteral("linux.6.1.0");
        state.UserAgent = QStringLiteral("quorvane winpc/1.0.0");
        state.Account = QStringLiteral("1001");
        state.Pin = QStringLiteral("1234");
        log.LogAlways(QStringLiteral("test start"));
    }

    QString logText() const
    {
        QFile file(log.dayFilePath(QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString raw(const QString &name) const
    {
        return QSettings(store.filePath(), QSettings::IniFormat).value(name).toString();
    }
};
