#pragma once

#include "shell/application.h"
#include "support/fake_secret_store.h"
#include "support/recording_sound_output.h"

#include <QTemporaryDir>

// The program's wiring for tests of its windows without a real line: settings, folders and keyring of the
// test's own, the engine the test brings, a sound output that records the files played, no login window.
inline Application::Options windowTestOptions(const QTemporaryDir &dir, FakeSecretStore &secrets, VoiceEngine &engine,
                                              QStringList &played, const QString &instanceName)
{
    Application::Options options;
    options.settingsFile = dir.filePath(QStringLiteral("Quorvane.conf"));
    options.programFolder = dir.filePath(QStringLiteral("data"));
    options.instanceName = instanceName;
    options.secrets = &secrets;
    options.paths = {dir.filePath(QStringLiteral("Launcher")), dir.filePath(QStringLiteral("tmp"))};
    options.zones = {TimeZoneDatabasePath(), 2026, QString()};
    options.soundFolder = qEnvironmentVariable("QUORVANE_BIN_DIR");
    options.mixerLibrary = options.soundFolder + QStringLiteral("/libquorvane-mixer.so");
    options.voiceEngine = &engine;
    options.soundOutput = [&played] {
        return std::make_unique<RecordingSoundOutput>(played);
    };
    options.withLoginWindow = false;
    return options;
}

// The program wired with those options, the audio wizard finished on an earlier start.
inline std::unique_ptr<Application> makeWindowTestApplication(const QTemporaryDir &dir, FakeSecretStore &secrets,
                                                              VoiceEngine &engine, QStringList &played,
                                                              const QString &instanceName)
{
    auto made = std::make_unique<Application>(windowTestOptions(dir, secrets, engine, played, instanceName));
    made->store.WriteSetting(QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO"));
    return made;
}
