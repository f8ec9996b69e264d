#include "support/test_home.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSettings>

// The real program, started as a user starts it, with its own settings and data folders.
class TestAppProcess : public QObject {
    Q_OBJECT

    QString program() const { return qEnvironmentVariable("QUORVANE_BIN_DIR") + QStringLiteral("/quorvane"); }
    QString dayLog() const
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorvane/") +
               QDate::currentDate().toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".log");
    }
    QString logText() const
    {
        QFile file(dayLog());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private Q_SLOTS:
    void secondStartHandsOverToTheFirst()
    {
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(program(), {});
        QVERIFY(first.waitForStarted());
        // The first instance is up once its start lines are written and its zone list is filled.
        QTRY_VERIFY_WITH_TIMEOUT(logText().count(QStringLiteral("PC DIALER STARTED")) == 1, 10000);
        QTest::qWait(300);
        QCOMPARE(first.state(), QProcess::Running);
        const QString settingsFile =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Quorvane/Quorvane.conf");
        QCOMPARE(QSettings(settingsFile, QSettings::IniFormat).value(QStringLiteral("DEBUG")).toString(),
                 QStringLiteral("0"));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(program(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        const QString text = logText();
        QCOMPARE(
            text.count(QStringLiteral("------------------------QUORVANE PC DIALER STARTED------------------------")),
            2);
        QCOMPARE(text.count(QStringLiteral(":DIALER VERSION = ")), 2);
        QCOMPARE(text.count(QStringLiteral(":SYSTEM INFO = ")), 2);
        QVERIFY(!text.contains(QStringLiteral("STOPPED")));

        first.kill();
        first.waitForFinished();
    }
};

QV_TEST_MAIN(TestAppProcess)
#include "tst_app_process.moc"
