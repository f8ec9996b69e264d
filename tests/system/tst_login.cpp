#include "core/configuration.h"
#include "login/login_window.h"
#include "shell/application.h"
#include "support/fake_secret_store.h"
#include "support/local_provider.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include "shell/picture_button.h"
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {

// The whole program against the local provider and the SIP rig, with files in place of sound cards.
struct LoginFixture {
    QTemporaryDir dir;
    FakeSecretStore secrets;
    std::unique_ptr<Application> app;

    explicit LoginFixture(LocalProvider &provider)
    {
        Application::Options options;
        options.settingsFile = dir.filePath(QStringLiteral("Quorvane.conf"));
        options.programFolder = dir.filePath(QStringLiteral("data"));
        options.instanceName = QStringLiteral("quorvane-login-test");
        options.secrets = &secrets;
        options.paths = {dir.filePath(QStringLiteral("Launcher")), dir.filePath(QStringLiteral("tmp")),
                         TimeZoneDatabasePath(), 2026, dir.filePath(QStringLiteral("zones.dat"))};
        options.engine = {options.programFolder, true, {}, {}};
        options.engineLibrary = qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/libquorvane-engine.so");
        app = std::make_unique<Application>(options);
        app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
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
        while (clock.elapsed() < timeoutMs && !app->window.isVisible() && !(login() && login()->btnsubmit->isEnabled()))
            QTest::qWait(20);
    }

    QString logText() const
    {
        QFile file(app->log.dayFilePath(QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goodLoginShowsTheMainWindowWithTheBalance()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        LoginFixture f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(!f.app->window.isVisible());
        f.logIn(QStringLiteral(" 1001 "), QStringLiteral("1234"));
        QVERIFY2(f.app->window.isVisible(), qPrintable(f.login() ? f.login()->lblMessage->text() : QString()));
        QCOMPARE(f.app->window.lblBalance->text(), QStringLiteral("25.00"));
        QCOMPARE(f.app->window.Label3->text(), QStringLiteral("Welcome 1001"));
        QCOMPARE(f.app->window.lblmsg->text(), QStringLiteral("Ready..."));
        QVERIFY(f.app->state.LineRegistered);
        QTRY_VERIFY(!f.login());
        QVERIFY(f.logText().contains(QStringLiteral(":User Login Successful\n")));
        // The saved-credentials box was clear: nothing is remembered.
        QVERIFY(!f.app->store.contains(QStringLiteral("USER_ID")));
        // With debugging on, the engine traces into sip.log in the program folder.
        QVERIFY(QFile::exists(f.app->options.programFolder + QStringLiteral("/sip.log")));
    }

    void wrongPinIsRefusedByTheSipServer()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        LoginFixture f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("9999"));
        QVERIFY(!f.app->window.isVisible());
        QCOMPARE(f.login()->lblMessage->text(), QStringLiteral("Login Failed Invalid username or password (4003)"));
        QVERIFY(f.login()->btnsubmit->isEnabled());
        QVERIFY(!f.login()->QProGIF1->isVisible());
    }

    void deadAndWrongKeyEncryptionServersAreSkipped_data()
    {
        QTest::addColumn<bool>("wrongKey");
        QTest::newRow("nothing listens") << false;
        QTest::newRow("another key") << true;
    }
    void deadAndWrongKeyEncryptionServersAreSkipped()
    {
        QFETCH(bool, wrongKey);
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        if (wrongKey)
            rig.startWrongKeyGateway(45068);
        provider.set(QStringLiteral("encryption_servers"), QStringLiteral("sip:127.0.0.1:45068,sip:127.0.0.1:45062"));
        LoginFixture f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QElapsedTimer clock;
        clock.start();
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"), 60000);
        qInfo("login through a silent first encryption server took %lld ms", clock.elapsed());
        QVERIFY(f.app->window.isVisible());
        QCOMPARE(f.app->state.EncryptionServers,
                 QStringList({QStringLiteral("127.0.0.1:45062"), QStringLiteral("127.0.0.1:45068")}));
    }

    void unreachableProviderEndsTheProgram()
    {
        LocalProvider provider(1);
        LoginFixture f(provider);
        f.app->configuration.WriteScrambledList(QStringLiteral("AUTHURLS"),
                                                {LocalProvider::deadUrl(QStringLiteral("/auth"))});
        QString shown;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&shown](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Ended);
        QCOMPARE(shown, QStringLiteral("Unable to contact server (4444)"));
        QVERIFY(f.app->state.AppExiting);
    }

    void closingTheLoginWindowEndsTheProgram()
    {
        LocalProvider provider(1);
        LoginFixture f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QSignalSpy unloaded(&f.app->window, &Pelorin1::unloaded);
        QTest::mouseClick(f.login()->Picture2, Qt::LeftButton);
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(f.app->state.ShutdownRequested);
        QVERIFY(f.logText().contains(QStringLiteral("QUORVANE PC DIALER STOPPED")));
    }

    void rememberedCredentialsFillTheForm()
    {
        LocalProvider provider(1);
        LoginFixture f(provider);
        f.app->store.WriteSetting(QStringLiteral("USER_ID"), f.app->configuration.Scramble(QStringLiteral("1002")));
        f.app->store.WriteSetting(QStringLiteral("REMEMBER"), QStringLiteral("1"));
        f.secrets.secrets[Configuration::pinSecretName()] = QStringLiteral("4321");
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QCOMPARE(f.login()->txt_username->text(), QStringLiteral("1002"));
        QCOMPARE(f.login()->txt_password->text(), QStringLiteral("4321"));
        QVERIFY(f.login()->chk_savepassword->isChecked());
        // Ctrl+A selects the whole box and types nothing.
        f.login()->txt_username->setFocus();
        QTest::keyClick(f.login()->txt_username, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.login()->txt_username->selectedText(), QStringLiteral("1002"));
        QCOMPARE(f.login()->txt_username->text(), QStringLiteral("1002"));
        // An empty PIN is asked for before anything is sent.
        f.login()->txt_password->clear();
        QString shown;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&shown](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        QTest::mouseClick(f.login()->btnsubmit, Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("Please Enter Password"));
        QVERIFY(f.login()->btnsubmit->isEnabled());
    }
};

QV_TEST_MAIN(TestLogin)
#include "tst_login.moc"
