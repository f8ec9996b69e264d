/*
 * Drives the application's start-up through AppLifecycle, with the window side replaced by a host
 * that only records each step it is asked to take as a string. A fixture wires a real
 * single-instance guard, a fixed time-zone source and the recording host into one lifecycle over
 * the shared configuration fixture. One test checks the full step order of a first start. A
 * data-driven test makes the zones, the mixer or the audio wizard fail, then checks that the run
 * ends, what its last steps were and what was logged.
 */
#include "core/app_lifecycle.h"
#include "core/single_instance.h"
#include "core/startup_host.h"
#include "core/time_zone_step.h"
#include "support/config_fixture.h"
#include "support/test_home.h"

namespace {

// The windows' side of the start-up, as the steps it is asked to take, in order.
struct RecordingStartupHost final : StartupHost {
    QStringList steps;
    QString mixerError; // non-empty: the mixer cannot be opened
    bool wizardExits = false;
    ProcessState *state = nullptr;

    void installHeaderColours() override { steps << QStringLiteral("header colours"); }
    void SetFormObjects() override { steps << QStringLiteral("form objects"); }
    void ArrangeTabs() override { steps << QStringLiteral("tabs"); }
    void clearLastRegistration() override { steps << QStringLiteral("clear registration"); }
    void HideCallInfoData() override { steps << QStringLiteral("hide call info"); }
    void showFatalMessage(const QString &message) override { steps << QStringLiteral("fatal: ") + message; }
    void fillTimeZoneList(const QStringList &names, int selected) override
    {
        steps << QStringLiteral("zones %1 at %2").arg(names.join(QLatin1Char(','))).arg(selected);
    }
    // Records the step, then fails exactly when mixerError is set, handing that text back as the
    // error.
    bool openMixer(QString &error) override
    {
        steps << QStringLiteral("mixer");
        error = mixerError;
        return mixerError.isEmpty();
    }
    void prepareCallReport(const QString &address, const QString &) override
    {
        steps << QStringLiteral("report ") + address;
    }
    // The wizard's result reaches the lifecycle only through AppExiting on the shared state;
    // setting it true turns the start-up into an end.
    void runAudioWizard() override
    {
        steps << QStringLiteral("wizard");
        state->AppExiting = wizardExits;
    }
    bool SIP_INIT(QString &) override
    {
        steps << QStringLiteral("login window");
        return true;
    }
    void unloadAll() override { steps << QStringLiteral("unload"); }
    void finishLoginWindow() override { steps << QStringLiteral("finish login window"); }
    void bringToFront() override {}
};

struct FixedZones final : TimeZoneStep {
    bool present = true;
    // place is the text the lifecycle puts into its log line when present is false, as fatalEnds
    // checks; selected 1 picks the second name.
    bool loadTimeZones(QString &place, QStringList &names, int &selected) override
    {
        place = QStringLiteral("/no/zoneinfo");
        names = {QStringLiteral("(UTC) Dublin"), QStringLiteral("(UTC+01:00) Berlin")};
        selected = 1;
        return present;
    }
};

// Members are built in declaration order, so instance, zones and host already exist when lifecycle
// is given references to them.
struct StartupFixture : ConfigFixture {
    SingleInstance instance{dir.path(), QStringLiteral("quorvane-sequence-test")};
    FixedZones zones;
    RecordingStartupHost host;
    AppLifecycle lifecycle{
        state,         log,
        configuration, store,
        instance,      zones,
        host,          {dir.filePath(QStringLiteral("Launcher")), dir.filePath(QStringLiteral("tmp"))}};
    StartupFixture()
    {
        // runAudioWizard writes through this pointer, so it must point at the fixture's state
        // before any test calls startUp.
        host.state = &state;
        store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
    }
};

} // namespace

// The start-up sequence without windows: the steps in their order, and each fatal end.
class TestStartupSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartTakesEveryStepInOrder()
    {
        StartupFixture f;
        QCOMPARE(f.lifecycle.startUp(), AppLifecycle::Outcome::Running);
        QCOMPARE(f.host.steps,
                 QStringList({QStringLiteral("header colours"), QStringLiteral("form objects"), QStringLiteral("tabs"),
                              QStringLiteral("clear registration"), QStringLiteral("hide call info"),
                              QStringLiteral("zones (UTC) Dublin,(UTC+01:00) Berlin at 1"), QStringLiteral("mixer"),
                              QStringLiteral("report 0.0.0.0"), QStringLiteral("wizard"),
                              QStringLiteral("login window"), QStringLiteral("finish login window")}));
        QCOMPARE(f.logText().count(AppLifecycle::startLine()), 1);
    }

    void fatalEnds_data()
    {
        QTest::addColumn<bool>("zones");
        QTest::addColumn<QString>("mixerError");
        QTest::addColumn<bool>("wizardExits");
        QTest::addColumn<QString>("lastSteps");
        // lastSteps holds the expected tail of the step list joined by '|'; each fatal end shows
        // its message, if it has one, and then unload.
        QTest::newRow("no zones") << false << QString() << false
                                  << QStringLiteral("fatal: Unable to locate Time Zones (4077)|unload");
        QTest::newRow("no mixer") << true << QStringLiteral(" no device ") << false
                                  << QStringLiteral("mixer|fatal: Unable to find speakers or microphone (4020)|unload");
        // Closing the wizard ends the run without any fatal message: the wizard step is followed
        // straight by unload.
        QTest::newRow("wizard closed") << true << QString() << true << QStringLiteral("wizard|unload");
    }
    void fatalEnds()
    {
        QFETCH(bool, zones);
        QFETCH(QString, mixerError);
        QFETCH(bool, wizardExits);
        QFETCH(QString, lastSteps);
        StartupFixture f;
        f.zones.present = zones;
        f.host.mixerError = mixerError;
        f.host.wizardExits = wizardExits;
        QCOMPARE(f.lifecycle.startUp(), AppLifecycle::Outcome::Ended);
        const QStringList expected = lastSteps.split(QLatin1Char('|'));
        // Only the tail is compared, so the earlier steps, which differ from case to case, are not
        // checked here.
        QCOMPARE(f.host.steps.mid(f.host.steps.size() - expected.size()), expected);
        // No fatal end may go on to the login window.
        QVERIFY(!f.host.steps.contains(QStringLiteral("login window")));
        if (!zones)
            QVERIFY(f.logText().contains(QStringLiteral(
                ":Unable to locate Time Zones information in Registry under the key: /no/zoneinfo(4077)\n")));
        // The mixer's error text follows the message after a comma, and the expected line has no
        // trailing space before the newline although the error ends with one.
        if (!mixerError.isEmpty())
            QVERIFY(f.logText().contains(QStringLiteral(":Unable to find speakers or microphone (4020), no device\n")));
    }
};

QV_TEST_MAIN(TestStartupSequence)
#include "tst_startup_sequence.moc"
