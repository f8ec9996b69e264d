// Reading the user's settings: any file in the settings' place, loaded as the start-up loads it.
#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "no_secrets.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

// Each run overwrites the one settings file with the input, then builds a fresh state, store, log
// and configuration over it, so only the application, the directory and the deployment last from
// run to run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char *argv[] = {name, nullptr};
    // Made once per process; argc and argv are static because Qt keeps references to them for the
    // application's whole life.
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static const DeploymentConfig deployment;
    const QString path = dir.filePath(QStringLiteral("Quorvane.conf"));
    {
        QFile file(path);
        // If the file cannot be written, the run ends instead of loading what an earlier input
        // left there.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    ProcessState state;
    SettingsStore store(path);
    const ActivityLog log(dir.path(), state.DebugSetting);
    // Every secret lookup comes back empty, so the settings file's own values are all the
    // configuration reads.
    NoSecrets secrets;
    Configuration configuration(state, store, deployment, secrets, log);
    configuration.LoadSettings();
    configuration.ReadScrambledList(QStringLiteral("AUTHURLS"));
    configuration.ReadScrambledList(QStringLiteral("PROVISIONURLS"));
    return 0;
}
