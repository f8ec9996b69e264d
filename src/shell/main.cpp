#include "core/activity_log.h"
#include "core/app_lifecycle.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/file_helpers.h"
#include "core/keychain_secret_store.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "core/single_instance.h"
#include "main_window.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// For the start-up benchmark: how far the start-up got and what it costs in memory, on standard output.
void reportStartup()
{
    QFile status(QStringLiteral("/proc/self/status"));
    QString rss;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = QString::fromLatin1(line.mid(6).simplified());
        }
    }
    QTextStream(stdout) << "startup-complete rss=" << rss << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    ProcessState state;
    const DeploymentConfig deployment = DeploymentConfig::load();
    SettingsStore store;
    const ActivityLog log(ProgramFolder(), state.DebugSetting);
    KeychainSecretStore secrets;
    Configuration configuration(state, store, deployment, secrets, log);
    SingleInstance instance(ProgramFolder(), QStringLiteral("quorvane"));
    TimeZoneTable zones;

    Pelorin1 window(state, log, zones);
    StartupPaths paths{QApplication::applicationDirPath() + QStringLiteral("/Launcher"), PrivateTempFolder(),
                       TimeZoneDatabasePath(), QDate::currentDate().year(),
                       QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/zones.dat")};
    AppLifecycle lifecycle(state, log, configuration, store, instance, zones, window, paths);
    window.setLifecycle(&lifecycle);
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, &Pelorin1::bringToFront);
    QObject::connect(&window, &Pelorin1::unloaded, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    switch (lifecycle.startUp()) {
    case AppLifecycle::Outcome::OtherInstance:
    case AppLifecycle::Outcome::Ended:
        return 0;
    case AppLifecycle::Outcome::Running:
        break;
    }
    if (qEnvironmentVariableIsSet("QUORVANE_REPORT_STARTUP")) {
        reportStartup();
        return 0;
    }
    return QApplication::exec();
}
