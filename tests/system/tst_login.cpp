#include "chrome/wait_animation.h"
#include "core/configuration.h"
#include "login/login_window.h"
#include "shell/application.h"
#include "support/app_on_rig.h"
#include "support/local_provider.h"
#include "support/main_screen.h"
#include "support/sip_rig.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "telephony/dial_link.h"

#include "chrome/picture_button.h"
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QWindow>

class TestLogin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goodLoginShowsTheMainWindowWithTheBalance()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(!f.app->window.isVisible());
        f.logIn(QStringLiteral(" 1001 "), QStringLiteral("1234"));
        QVERIFY2(f.app->window.isVisible(), qPrintable(f.login() ? f.login()->lblMessage->text() : QString()));
        QCOMPARE(Screen{f.app->window}.text("lblBalance"), QStringLiteral("25.00"));
        QCOMPARE(Screen{f.app->window}.text("Label3"), QStringLiteral("Welcome 1001"));
        QCOMPARE(Screen{f.app->window}.text("lblmsg"), QStringLiteral("Ready..."));
        QVERIFY(f.app->state.LineRegistered);
        QTRY_VERIFY(!f.login());
        QVERIFY(f.logText().contains(QStringLiteral(":User Login Successful\n")));
        // The saved-credentials box was clear: nothing is remembered.
        QVERIFY(!f.app->store.contains(QStringLiteral("USER_ID")));
        // With debugging on, the engine traces into sip.log in the program folder.
        QVERIFY(QFile::exists(f.app->options.programFolder + QStringLiteral("/sip.log")));
    }

    // Started by a link (the desktop hands it over in words), the program dials nothing before the login; after
    // it the number is in the box and the call waits for the user's yes.
    void aLinkAtTheFirstStartIsOfferedAfterTheLogin()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider, {},
                   DialLinkOfArguments({QStringLiteral("quorvane"), QStringLiteral("tel:+90"), QStringLiteral("00")}));
        MessageBoxWatch declined(QStringLiteral("cmdNo"));
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QCOMPARE(f.app->links.waitingNumber(), QStringLiteral("9000"));
        QTest::qWait(300);
        QVERIFY(declined.shown.isEmpty());
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"));
        QTRY_COMPARE_WITH_TIMEOUT(declined.shown, QStringList{QStringLiteral("Call 9000?")}, 10000);
        QCOMPARE(Screen{f.app->window}.box()->text(), QStringLiteral("9000"));
        QTest::qWait(300);
        QVERIFY(!f.app->state.InCall);
    }

    void wrongPinIsRefusedByTheSipServer()
    {
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        f.logIn(QStringLiteral("1001"), QStringLiteral("9999"));
        QVERIFY(!f.app->window.isVisible());
        QCOMPARE(f.login()->lblMessage->text(), QStringLiteral("Login Failed Invalid username or password (4003)"));
        QVERIFY(f.login()->btnsubmit->isEnabled());
        QVERIFY(!f.login()->QProGIF1->isVisible());
    }

    // Encryption servers that cannot be had are passed over for the next one: a name that does not resolve and
    // a closed port at once, a server that never answers after the engine's handshake time-out, and so is one
    // that holds every key a customer holds but not the encryption server's own secret key.
    void encryptionServersThatCannotBeHadAreSkipped_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("resolved");
        QTest::newRow("name that does not resolve")
            << QStringLiteral("no-such-host.invalid:45062") << QString() << QStringLiteral(":45062");
        QTest::newRow("closed port") << QStringLiteral("127.0.0.1:45068") << QString()
                                     << QStringLiteral("127.0.0.1:45068");
        QTest::newRow("silent server") << QStringLiteral("127.0.0.1:45068") << QStringLiteral("wrong key")
                                       << QStringLiteral("127.0.0.1:45068");
        QTest::newRow("impostor with the root key")
            << QStringLiteral("127.0.0.1:45068") << QStringLiteral("impostor") << QStringLiteral("127.0.0.1:45068");
    }
    void encryptionServersThatCannotBeHadAreSkipped()
    {
        QFETCH(QString, first);
        QFETCH(QString, server);
        QFETCH(QString, resolved);
        LocalProvider provider(1);
        SipRig rig(provider.databasePath());
        // A server that seals with another key never answers: the client's datagrams do not open there.
        if (server == QLatin1String("wrong key"))
            rig.startWrongKeyGateway(45068);
        if (server == QLatin1String("impostor"))
            rig.startImpostorGateway(45068);
        provider.set(QStringLiteral("encryption_servers"),
                     QStringLiteral("sip:") + first + QStringLiteral(",sip:127.0.0.1:45062"));
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QElapsedTimer clock;
        clock.start();
        f.logIn(QStringLiteral("1001"), QStringLiteral("1234"), 60000);
        qInfo("login past the first encryption server took %lld ms", clock.elapsed());
        // A name without an address and a closed port are known at once, not after the handshake's time-out.
        if (server.isEmpty())
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(f.app->window.isVisible());
        QCOMPARE(f.app->state.EncryptionServers, QStringList({QStringLiteral("127.0.0.1:45062"), resolved}));
        const QString log = f.logText();
        QVERIFY(log.contains(QStringLiteral(":Encryption Server Name = ") + first + QLatin1Char('\n')));
        QVERIFY(log.contains(QStringLiteral(":Encryption Server IP = ") + resolved + QLatin1Char('\n')));
        QCOMPARE(log.count(QStringLiteral(":--------------ENCRYPTION SERVER HANDSHAKE FAILED-----------------\n")), 1);
        QVERIFY(
            log.contains(QStringLiteral(":--------------ENCRYPTION SERVER HANDSHAKE SUCCESSFUL-----------------\n")));
    }

    void unreachableProviderEndsTheProgram()
    {
        LocalProvider provider(1);
        AppOnRig f(provider);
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

    // By its close control, or through the window manager (Alt+F4): either way the program ends.
    void closingTheLoginWindowEndsTheProgram_data()
    {
        QTest::addColumn<bool>("byWindowManager");
        QTest::newRow("close control") << false;
        QTest::newRow("window manager") << true;
    }
    void closingTheLoginWindowEndsTheProgram()
    {
        QFETCH(bool, byWindowManager);
        LocalProvider provider(1);
        AppOnRig f(provider);
        QCOMPARE(f.app->startUp(), AppLifecycle::Outcome::Running);
        QSignalSpy unloaded(&f.app->window, &Pelorin1::unloaded);
        if (byWindowManager)
            f.login()->windowHandle()->close();
        else
            QTest::mouseClick(f.login()->Picture2, Qt::LeftButton);
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(f.app->state.ShutdownRequested);
        QVERIFY(f.logText().contains(QStringLiteral("QUORVANE PC DIALER STOPPED")));
    }

    void rememberedCredentialsFillTheForm()
    {
        LocalProvider provider(1);
        AppOnRig f(provider);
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
