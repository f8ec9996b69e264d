#pragma once

#include "core/configuration.h"
#include "login/login_window.h"
#include "shell/application.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/local_provider.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The whole program against the local provider and the SIP rig, on the test's own sound server; with files in
// place of sound devices when the engine options ask for them, and started with a link when one is given.
struct AppOnRig {
    QTemporaryDir dir;
    FakeSecretStore secrets;
    std::unique_ptr<Application> app;

    explicit AppOnRig(LocalProvider &provider, const EngineOptions &engine = {}, const QString &link = {})
    {
        Application::Options options;
        options.link = link;
        options.settingsFile = dir.filePath(QStringLiteral("Quorvane.conf"));
        options.programFolder = dir.filePath(QStringLiteral("data"));
        options.instanceName = QStringLiteral("quorvane-login-test");
        options.secrets = &secrets;
        options.paths = {dir.filePath(QStringLiteral("Launcher")), dir.filePath(QStringLiteral("tmp"))};
        options.zones = {TimeZoneDatabasePath(), 2026, dir.filePath(QStringLiteral("zones.dat"))};
        options.engine = {options.programFolder, engine.fileAudio, engine.playFile, engine.recordFile};
        options.soundFolder = qEnvironmentVariable("QUORVANE_BIN_DIR");
        options.soundLibrary = options.soundFolder + QStringLiteral("/libquorvane-sounds.so");
        options.mixerLibrary = options.soundFolder + QStringLiteral("/libquorvane-mixer.so");
        options.engineLibrary = qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/libquorvane-engine.so");
        app = std::make_unique<Application>(options);
        app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        // The audio wizard was finished on an earlier start.
        app->store.WriteSetting(QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO"));
        app->configuration.WriteScrambledList(QStringLiteral("AUTHURLS"), {provider.url(0, QStringLiteral("/auth"))});
        app->configuration.WriteScrambledList(QStringLiteral("PROVISIONURLS"),
                                              {provider.url(0, QStringLiteral("/norvel/provision?"))});
    }

    frnLogin *login() const { return app->window.loginWindow(); }

    // Types the account and PIN and presses Login; waits until the login has an outcome.
    void logIn(const QString &account, const QString &pin, int timeoutMs = 10000)
    {
        QVERIFY(login() && login()->isVisible());
        login()->txt_username->setText(account);
        login()->txt_password->setText(pin);
        QTest::mouseClick(login()->btnsubmit, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        const auto decided = [this] {
            return app->window.isVisible() || (login() && login()->btnsubmit->isEnabled());
        };
        while (clock.elapsed() < timeoutMs && !decided())
            QTest::qWait(20);
        QVERIFY2(decided(), "the login had no outcome in time");
    }

    QString logText() const { return DayLogText(app->log); }
};
