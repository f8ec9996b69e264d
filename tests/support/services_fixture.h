/*
 * Builds a full Application for window tests from a FakeVoiceEngine, a FakeSecretStore, a
 * temporary folder and the played list. The constructor then starts the application, waits for the
 * main window and signs in to the LocalProvider by opening the API session and provisioning
 * against its URLs. Members are initialised in declaration order: app is made from dir, secrets,
 * engine and played, and state, window and screen refer into app, so moving a field up would use
 * it before it exists. The helpers drive the window's controls by their object names.
 */
#pragma once

#include "shell/application.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/fake_voice_engine.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/recording_sound_output.h"
#include "support/window_helpers.h"
#include "support/window_test_options.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

// The program signed in to the local provider, its main window shown: the session is open and the endpoints
// are the provider's, as after a login, without a line (the account services need none).
struct ServicesFixture {
    // Held by reference, so the provider must outlive the fixture.
    LocalProvider &provider;
    FakeVoiceEngine engine;
    QStringList played;
    FakeSecretStore secrets;
    QTemporaryDir dir;
    std::unique_ptr<Application> app{
        makeWindowTestApplication(dir, secrets, engine, played, QStringLiteral("quorvane-services-test"))};
    ProcessState &state{app->state};
    Pelorin1 &window{app->window};
    Screen screen{window};

    explicit ServicesFixture(LocalProvider &localProvider, const QString &account = QStringLiteral("1001"),
                             const QString &pin = QStringLiteral("1234"))
        : provider(localProvider)
    {
        // Written before startUp, so the setting is already in the store when the program starts.
        app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        // QCOMPARE and QVERIFY return from the constructor when they fail, marking the test failed
        // and skipping the sign-in steps after them.
        QCOMPARE(app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state.Account = account;
        state.Pin = pin;
        state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(app->session.OpenApiSession());
        state.ProvisionUrls = {provider.url(0, QStringLiteral("/norvel/provision?"))};
        QVERIFY(app->provisioning.provisionAPIZCall());
    }
    QString logText() const { return DayLogText(app->log); }
    QPushButton *button(const char *name) const { return screen.control<QPushButton>(name); }
    QTreeWidget *history() const { return screen.control<QTreeWidget>("ListView1"); }
    QStringList row(int index) const
    {
        QStringList cells;
        // The index must be a row in the list: topLevelItem gives null for any other.
        const QTreeWidgetItem *item = history()->topLevelItem(index);
        for (int column = 0; column < item->columnCount(); ++column)
            cells << item->text(column);
        return cells;
    }
    // Types the coupon and presses Recharge; the message box that follows is answered and its text returned.
    QString recharge(const QString &coupon)
    {
        window.SelectTab(4);
        auto *box = screen.control<QLineEdit>("txtRechargeCoupon");
        QTest::keyClicks(box, coupon);
        // Made before the click so it catches the box the click opens and answers it with cmdYes.
        // value(0) gives an empty string when no box appeared.
        MessageBoxWatch boxes(QStringLiteral("cmdYes"));
        screen.click("cmdRecharge");
        return boxes.shown.value(0);
    }
    void writeSms(const QString &destination, const QString &message)
    {
        window.SelectTab(2);
        screen.control<QLineEdit>("txtPhoneNumber")->setText(destination);
        screen.control<QPlainTextEdit>("txtMsg")->setPlainText(message);
    }
    void chooseZone(const QString &part)
    {
        auto *zones = screen.control<QComboBox>("Combo1");
        // Takes the first entry whose text contains part. When none does, index is -1 and the
        // check fails with part as its message.
        const int index = zones->findText(part, Qt::MatchContains);
        QVERIFY2(index >= 0, qPrintable(part));
        zones->setCurrentIndex(index);
    }
};
