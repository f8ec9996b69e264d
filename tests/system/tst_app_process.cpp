#include "core/file_helpers.h"
#include "core/instance_lock.h"
#include "login/login_window.h"
#include "shell/application.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/local_provider.h"
#include "support/test_home.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

// The real program, started as a user starts it, with its own settings and data folders.
class TestAppProcess : public QObject {
    Q_OBJECT

    QString program() const { return qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/quorvane"); }
    QString logText() const { return DayLogText(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane")); }

private Q_SLOTS:
    // The first instance runs in this process, wired as the program wires itself, at its login window, which
    // the user has minimised. A second start of the real program brings that window back and ends.
    void secondStartHandsOverToTheFirst()
    {
        LocalProvider provider(1);
        FakeSecretStore secrets;
        Application::Options options = Application::defaults();
        options.secrets = &secrets;
        options.mixerLibrary = qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/libquorvane-mixer.so");
        Application first(options);
        first.store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        first.store.WriteSetting(QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO"));
        first.configuration.WriteScrambledList(QStringLiteral("AUTHURLS"), {provider.url(0, QStringLiteral("/auth"))});
        first.configuration.WriteScrambledList(QStringLiteral("PROVISIONURLS"),
                                               {provider.url(0, QStringLiteral("/norvel/provision?"))});
        QCOMPARE(first.startUp(), AppLifecycle::Outcome::Running);
        frnLogin *login = first.window.loginWindow();
        QVERIFY(login && login->isVisible());
        login->showMinimized();
        QTRY_VERIFY(login->isMinimized());

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        QSignalSpy finished(&second, &QProcess::finished);
        second.start(program(), {});
        QVERIFY(finished.wait(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QVERIFY(!login->isMinimized());
        QVERIFY(login->isVisible());
        const QString text = logText();
        QVERIFY(text.contains(QStringLiteral(":Brought to the front by another start: frnLogin\n")));
        QCOMPARE(
            text.count(QStringLiteral("------------------------QUORVANE PC DIALER STARTED------------------------")),
            2);
        QCOMPARE(text.count(QStringLiteral(":DIALER VERSION = ")), 2);
        QCOMPARE(text.count(QStringLiteral(":SYSTEM INFO = ")), 2);
        QVERIFY(!text.contains(QStringLiteral("STOPPED")));
    }

    // An instance that holds the lock but never answers: the second start cannot hand over, says so in its
    // exit code, and ends all the same.
    void secondStartEndsWhenTheFirstDoesNotAnswer()
    {
        QDir().mkpath(ProgramFolder());
        InstanceLock held(ProgramFolder() + QStringLiteral("/quorvane.lock"));
        QVERIFY(held.tryLock());
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(program(), {});
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(!logText().contains(QStringLiteral("STOPPED")));
    }
};

QV_TEST_MAIN(TestAppProcess)
#include "tst_app_process.moc"
