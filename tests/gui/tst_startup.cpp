/*
 * Starts the program through AppFixture and checks the first start, the exit question and what
 * exit writes back, the time zone kept across two starts, and the bad settings or missing zone
 * database that end start-up with a message. Settings a test needs are written into the fixture's
 * store before startUp, which reads them, and results are read back through raw() and the day log.
 * An exit confirmed with Yes hides the window at once, while the unloaded signal and the
 * write-back come later, after timerExit has started.
 */
#include "support/app_fixture.h"
#include "support/test_home.h"
#include "support/window_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

namespace {

// The zone list, as the user finds it on the History tab.
QComboBox *zoneList(AppFixture &app)
{
    // Selecting tab 3 first gives the list as the user would see it; the first-start test needs
    // the zone read after the tab is first shown.
    app.window.SelectTab(3);
    return app.window.findChild<QComboBox *>(QStringLiteral("Combo1"));
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartRunsAndExitWritesBackOnce()
    {
        AppFixture app;
        // Empty files under the installer names are left in the temp folder; the first start
        // deletes both.
        QDir().mkpath(app.paths.tempFolder);
        QFile installer(app.paths.tempFolder + QStringLiteral("/_QVUP__UG.exe"));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.close();
        QFile signature(app.paths.tempFolder + QStringLiteral("/_QVUP__UG.exe.sig"));
        QVERIFY(signature.open(QIODevice::WriteOnly));
        signature.close();

        QCOMPARE(app.startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(!installer.exists());
        QVERIFY(!signature.exists());
        // With nothing saved beforehand, the store holds DEBUG as 0 after start.
        QCOMPARE(app.raw(QStringLiteral("DEBUG")), QStringLiteral("0"));
        QCOMPARE(app.state.UserAgent, QStringLiteral("quorvane winpc/") + app.state.AppVersion);
        const QStringList lines = app.logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // A fresh start logs exactly three lines, each with its text after a colon: the banner,
        // the version and the system info.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(
            QStringLiteral(":------------------------QUORVANE PC DIALER STARTED------------------------")));
        QVERIFY(lines[1].endsWith(QStringLiteral(":DIALER VERSION = ") + app.state.AppVersion));
        QVERIFY(lines[2].contains(QStringLiteral(":SYSTEM INFO = ")));

        QCOMPARE(app.window.findChild<QLabel *>(QStringLiteral("lblmsg"))->text(),
                 QStringLiteral("Checking Internet, Wait..."));
        QVERIFY(!app.window.findChild<QLabel *>(QStringLiteral("lblDuration"))->isVisibleTo(&app.window));
        // The zone is chosen before the History tab is first shown, and the tab shows it.
        QCOMPARE(app.window.SelectedTimeZone().Std, QStringLiteral("GMT Standard Time"));
        // Kept to compare with the TIME_ZONE written back at exit.
        const QString zoneShown = zoneList(app)->currentText();
        QVERIFY(zoneShown.startsWith(QStringLiteral("(GMT) ")));

        // "No" leaves everything as it was.
        QSignalSpy unloaded(&app.window, &Pelorin1::unloaded);
        whenMessageBoxShows(QStringLiteral("cmdNo"));
        app.window.requestExit();
        QVERIFY(app.window.isVisible());
        QVERIFY(!app.state.ShutdownRequested);

        whenMessageBoxShows(QStringLiteral("cmdYes"), [](QWidget *box) {
            QCOMPARE(box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text(),
                     QStringLiteral("Do you want to exit?"));
        });
        // Yes hides the window and sets ShutdownRequested at once, but unloaded waits for
        // timerExit. Only then are the zone, the speaker and microphone levels of 50 and one
        // stopped line written.
        app.window.requestExit();
        QVERIFY(!app.window.isVisible());
        QVERIFY(app.state.ShutdownRequested);
        QVERIFY(app.window.findChild<QTimer *>(QStringLiteral("timerExit"))->isActive());
        QVERIFY(unloaded.isEmpty());
        QVERIFY(unloaded.wait(3000));
        QCOMPARE(app.raw(QStringLiteral("TIME_ZONE")), zoneShown);
        QCOMPARE(app.raw(QStringLiteral("SPK_LEVEL")), QStringLiteral("50"));
        QCOMPARE(app.raw(QStringLiteral("MIC_LEVEL")), QStringLiteral("50"));
        QCOMPARE(app.logText().count(QStringLiteral("QUORVANE PC DIALER STOPPED")), 1);
        // A second unload emits no second unloaded signal: the count stays at one.
        app.window.unload();
        QCOMPARE(unloaded.size(), 1);
    }

    // The zone chosen on the History tab is written at the end and chosen again at the next start.
    void savedZoneIsSelectedAgain()
    {
        QString saved;
        {
            AppFixture first;
            QCOMPARE(first.startUp(), AppLifecycle::Outcome::Running);
            QComboBox *zones = zoneList(first);
            QVERIFY(zones->count() > 10);
            // The middle entry moves the choice off index 0, which is the fallback for an unknown
            // zone.
            zones->setCurrentIndex(zones->count() / 2);
            const QString chosen = zones->currentText();
            first.window.unload();
            saved = first.raw(QStringLiteral("TIME_ZONE"));
            QCOMPARE(saved, chosen);
        }
        AppFixture next;
        // The saved value is written into the second fixture's store before its start, as a saved
        // setting would be found.
        next.store.WriteSetting(QStringLiteral("TIME_ZONE"), saved);
        QCOMPARE(next.startUp(), AppLifecycle::Outcome::Running);
        QComboBox *zones = zoneList(next);
        QCOMPARE(zones->currentText(), saved);
        // Above 0, so the match is not the fallback to the first entry.
        QVERIFY(zones->currentIndex() > 0);
        QCOMPARE(next.state.TimeZoneSetting, saved);
    }

    void unknownSavedZoneFallsBackToTheFirst()
    {
        AppFixture app;
        app.store.WriteSetting(QStringLiteral("TIME_ZONE"), QStringLiteral("unknown zone"));
        QCOMPARE(app.startUp(), AppLifecycle::Outcome::Running);
        QComboBox *zones = zoneList(app);
        QCOMPARE(zones->currentIndex(), 0);
        QCOMPARE(app.state.TimeZoneSetting, zones->itemText(0));
    }

    void fatalStartFailures_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("zonesMissing");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        // 70000 for the speaker level and soon for the time-out are both refused, and each ends
        // start-up with code 4021 naming the setting. The last row writes nothing and instead
        // points the zone database at a missing file.
        QTest::newRow("speaker level too large")
            << QStringLiteral("SPK_LEVEL") << QStringLiteral("70000") << false
            << QStringLiteral("Error loading configuration (4021)")
            << QStringLiteral("Error Reading Registry Values. (4021), String = SPK_LEVEL");
        QTest::newRow("time-out not a number")
            << QStringLiteral("CONNECT_TIMEOUT") << QStringLiteral("soon") << false
            << QStringLiteral("Error loading configuration (4021)")
            << QStringLiteral("Error Reading Registry Values. (4021), String = CONNECT_TIMEOUT");
        QTest::newRow("no zone database")
            << QStringLiteral("MODE") << QString() << true << QStringLiteral("Unable to locate Time Zones (4077)")
            << QStringLiteral("Unable to locate Time Zones information in Registry under the key: ");
    }
    void fatalStartFailures()
    {
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(bool, zonesMissing);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        AppFixture app;
        app.store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        // An empty value writes nothing, so in that row only the zone database is wrong.
        if (!value.isEmpty())
            app.store.WriteSetting(setting, value);
        if (zonesMissing)
            app.zoneSource.database = app.dir.filePath(QStringLiteral("no-zoneinfo"));
        QString shown;
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&shown](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        QSignalSpy unloaded(&app.window, &Pelorin1::unloaded);
        // Ended means the box showed, the window unloaded once and the log gained both the error
        // line, after a colon, and the stopped line.
        QCOMPARE(app.startUp(), AppLifecycle::Outcome::Ended);
        QCOMPARE(shown, message);
        QCOMPARE(unloaded.size(), 1);
        const QString text = app.logText();
        QVERIFY2(text.contains(QLatin1Char(':') + logLine), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("QUORVANE PC DIALER STOPPED")));
        // The refused value is left in the store as it was.
        if (!value.isEmpty())
            QCOMPARE(app.raw(setting), value);
        if (zonesMissing) {
            // The 4077 log line names the database path it looked under.
            QVERIFY(text.contains(app.zoneSource.database + QStringLiteral("(4077)")));
        } else {
            // What was never read is not written back.
            QVERIFY(!app.store.contains(QStringLiteral("TIME_ZONE")));
        }
    }
};

QV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
