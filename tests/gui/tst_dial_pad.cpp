/*
 * Drives the main window on its dial pad with simulated keys and mouse clicks, then checks the
 * number box, the key pictures, the recorded tones, the calls the fake engine recorded and the
 * message boxes shown. Each test slot except the spending-limit one builds a DialPadFixture. The
 * fixture starts the program, waits for its window, marks the line registered on one server and
 * focuses the box, so nothing carries from one test to the next. Boxes are answered by helpers
 * armed before the step that raises them, because a box can be shown and answered within that
 * step.
 */
#include "core/file_helpers.h"
#include "shell/application.h"
#include "shell/credit_recovery.h"
#include "shell/dial_pad_tab.h"
#include "support/day_log.h"
#include "support/fake_secret_store.h"
#include "support/fake_voice_engine.h"
#include "support/main_screen.h"
#include "support/recording_sound_output.h"
#include "support/test_home.h"
#include "support/window_helpers.h"
#include "support/window_test_options.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>

namespace {

// The program as it wires itself, with an engine that records its calls and a sound output that records the
// tones, its main window shown on the dial pad with a registered line.
struct DialPadFixture {
    // Declared before app, like played, secrets and dir, because app is built from references to
    // them. Members are built in declaration order and destroyed in reverse, so all four exist for
    // app's whole life.
    FakeVoiceEngine engine;
    // Names of the tone files played, in order, such as Tone1.wav for the 1 key; tests clear it to
    // check one key at a time.
    QStringList played;
    FakeSecretStore secrets;
    QTemporaryDir dir;
    // Built in the member initializer from the four members above and the application name, so it
    // exists before the constructor body runs.
    std::unique_ptr<Application> app{
        makeWindowTestApplication(dir, secrets, engine, played, QStringLiteral("quorvane-dial-pad-test"))};
    ProcessState &state{app->state};
    Pelorin1 &window{app->window};
    // Finds the window's controls by name; declared after window, so the reference it takes is
    // already bound.
    Screen screen{window};

    DialPadFixture()
    {
        // Written before startUp so that the program reads a debug setting of 1; the debug-code
        // test relies on starting from it.
        app->store.WriteSetting(QStringLiteral("DEBUG"), QStringLiteral("1"));
        QCOMPARE(app->startUp(), AppLifecycle::Outcome::Running);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state.LineRegistered = true;
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.SipServerIndex = 1;
        screen.box()->setFocus();
    }
    QString logText() const { return DayLogText(app->log); }
};

} // namespace

class TestDialPad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The spending limit saved on an earlier start holds from the start, and the Settings tab shows it.
    void aSavedSpendingLimitHoldsFromTheStart()
    {
        FakeVoiceEngine engine;
        QStringList played;
        FakeSecretStore secrets;
        QTemporaryDir dir;
        const QString name = QStringLiteral("quorvane-spending-limit-test");
        // This first application lives only for this statement. It writes the limit into the store
        // under dir and name, and is destroyed before the second one is made from the same
        // directory and name, as on a later start.
        makeWindowTestApplication(dir, secrets, engine, played, name)
            ->store.WriteSetting(QStringLiteral("SPENDING_LIMIT"), QStringLiteral("2.50"));
        const auto app = makeWindowTestApplication(dir, secrets, engine, played, name);
        // The second application is never started with startUp, so the limit holds from
        // construction on.
        QCOMPARE(app->calls.spendingLimit(), QStringLiteral("2.50"));
        app->window.SelectTab(6);
        QCOMPARE(Screen{app->window}.control<QLineEdit>("txtSpendingLimit")->text(), QStringLiteral("2.50"));
    }

    // A call refused for credit, recovered in place (when the deployment turns it on): Add Funds opens, and the
    // first recharge after it offers the number once; Yes dials it when the line allows, No leaves it.
    void creditRecovery_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("recharges");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("calls");
        const QString refused = QStringLiteral("Your balance does not cover a call to 5215512345678. Recharge here, "
                                               "and the program offers the call again.");
        const QString offer = QStringLiteral("Your account is recharged. Call 5215512345678 again?");
        const QStringList call{QStringLiteral("5215512345678")};
        // Columns are: whether recovery is on, the button each box gets, how many recharges
        // follow, whether the line is registered by then, the box texts in order, the tab the
        // window ends on and the numbers the engine must have dialled. Tab 4 is where a refusal
        // leaves the window (Add Funds, by the row names); a dial, or no recovery at all, leaves
        // it on 0.
        QTest::newRow("off, as by default")
            << false << QStringLiteral("cmdYes") << 1 << true << QStringList() << 0 << QStringList();
        QTest::newRow("Yes: dialled") << true << QStringLiteral("cmdYes") << 1 << true << QStringList{refused, offer}
                                      << 0 << call;
        QTest::newRow("No: left on Add Funds")
            << true << QStringLiteral("cmdNo") << 1 << true << QStringList{refused, offer} << 4 << QStringList();
        // Two recharges still give one offer and one call: the offer appears once in shown.
        QTest::newRow("offered once for two recharges")
            << true << QStringLiteral("cmdYes") << 2 << true << QStringList{refused, offer} << 0 << call;
        QTest::newRow("no recharge: no offer")
            << true << QStringLiteral("cmdYes") << 0 << true << QStringList{refused} << 4 << QStringList();
        // Registration is dropped after the refusal but before the recharge, so Yes is pressed and
        // still no call is placed.
        QTest::newRow("line lost meanwhile: not dialled")
            << true << QStringLiteral("cmdYes") << 1 << false << QStringList{refused, offer} << 4 << QStringList();
    }
    void creditRecovery()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, answer);
        QFETCH(int, recharges);
        QFETCH(bool, registered);
        QFETCH(QStringList, shown);
        QFETCH(int, tab);
        QFETCH(QStringList, calls);
        DialPadFixture f;
        // Built directly on the fixture's state and window, so refused and recharged are called by
        // hand here.
        CreditRecovery recovery(f.state, f.window, enabled);
        // Records the message of each box shown and presses answer on it.
        MessageBoxWatch boxes(answer);
        recovery.refused(QStringLiteral("5215512345678"));
        // Each wait lets the event loop show and answer boxes and switch tabs before the next step
        // changes state.
        QTest::qWait(100);
        // Changed only after the refusal, so the line's state at recharge time decides whether Yes
        // dials.
        f.state.LineRegistered = registered;
        for (int i = 0; i < recharges; ++i) {
            recovery.recharged();
            QTest::qWait(100);
        }
        // QTRY is used because a box or a tab change can still be pending when the last wait ends.
        QTRY_COMPARE(boxes.shown, shown);
        QTRY_COMPARE(f.window.CurrentTab(), tab);
        // The engine records a whole address, like the number followed by @ and the server in the
        // dial test, so each entry is checked to contain the number.
        QCOMPARE(f.engine.calls.size(), calls.size());
        for (qsizetype i = 0; i < calls.size(); ++i)
            QVERIFY2(f.engine.calls.at(i).contains(calls.at(i)), qPrintable(f.engine.calls.at(i)));
    }

    void lettersAreRefusedAndNeverReachTheBox()
    {
        DialPadFixture f;
        QTest::keyClicks(f.screen.box(), QStringLiteral("12"));
        QString shown;
        // Armed before the letter is typed, since the refusal box appears within that key press;
        // the handler reads the box's text and presses Yes.
        whenMessageBoxShows(QStringLiteral("cmdYes"), [&shown](QWidget *box) {
            shown = box->findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
        });
        QTest::keyClick(f.screen.box(), Qt::Key_X);
        QCOMPARE(shown, QStringLiteral("Numbers 0 to 9 only, please!"));
        QCOMPARE(f.screen.box()->text(), QStringLiteral("12"));
        // Backspace still edits after a refusal: 12 becomes 1.
        QTest::keyClick(f.screen.box(), Qt::Key_Backspace);
        QCOMPARE(f.screen.box()->text(), QStringLiteral("1"));
        // Tab and Shift+Tab go to the focus chain; they are no typing.
        MessageBoxWatch boxes;
        QTest::keyClick(f.screen.box(), Qt::Key_Tab);
        QTest::keyClick(f.screen.box(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(&f.window, Qt::Key_Tab);
        QCOMPARE(boxes.shown, QStringList());
        QCOMPARE(f.screen.box()->text(), QStringLiteral("1"));
        // Each digit typed played its own tone; the refused letter and Backspace played none.
        QCOMPARE(f.played, QStringList({QStringLiteral("Tone1.wav"), QStringLiteral("Tone2.wav")}));
    }

    // The debug trace's code (in every installation's deployment file) works the switch only when typed: a
    // number that arrives by a link, a contact or the line test is only a number.
    void theDebugCodeWorksOnlyWhenTyped()
    {
        DialPadFixture f;
        const QString code = QStringLiteral("*#*#7462");
        QCOMPARE(f.state.DebugSetting, QStringLiteral("1"));
        // setDialledText fills the box without typing, so the code arrives as plain text and
        // DebugSetting stays 1.
        f.window.dialPad().setDialledText(code);
        QCOMPARE(f.state.DebugSetting, QStringLiteral("1"));
        // Empties the box so that the typed code is its whole text rather than following the first
        // copy.
        f.window.dialPad().setDialledText(QString());
        QTest::keyClicks(f.screen.box(), code);
        // Typed, the code flips the setting from the fixture's 1 to 0.
        QCOMPARE(f.state.DebugSetting, QStringLiteral("0"));
    }

    void ctrlASelectsAllAndTheNextKeyReplacesIt()
    {
        DialPadFixture f;
        QTest::keyClicks(f.screen.box(), QStringLiteral("4412"));
        QTest::keyClick(f.screen.box(), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A is not taken for a typed letter, so no refusal box appears.
        QVERIFY(!findWindow(QStringLiteral("frmMessageBox")));
        QCOMPARE(f.screen.box()->selectedText(), QStringLiteral("4412"));
        // With all four digits selected, typing 9 replaces them rather than appending, leaving 9.
        QTest::keyClick(f.screen.box(), Qt::Key_9);
        QCOMPARE(f.screen.box()->text(), QStringLiteral("9"));
    }

    void deleteKeyEmptiesASelectionOrTakesTheLastCharacter()
    {
        DialPadFixture f;
        f.screen.box()->setText(QStringLiteral("4412"));
        // The cursor is at 1, yet the delete key takes the last character, giving 441 with the
        // cursor moved to the end at 3.
        f.screen.box()->setCursorPosition(1);
        QTest::mouseClick(f.screen.control("Picture14_P"), Qt::LeftButton);
        QCOMPARE(f.screen.box()->text(), QStringLiteral("441"));
        QCOMPARE(f.screen.box()->cursorPosition(), 3);
        // With everything selected, the same key empties the box instead.
        f.screen.box()->selectAll();
        QTest::mouseClick(f.screen.control("Picture14_P"), Qt::LeftButton);
        QVERIFY(f.screen.box()->text().isEmpty());
        QVERIFY(f.screen.control("Picture14_P")->isVisible() && !f.screen.control("Picture14")->isVisible());
    }

    void pictureKeysAppendOnlyOnARegisteredLine()
    {
        DialPadFixture f;
        // Unregistered: the key still shows its pressed picture on press and its resting one on
        // release, but it adds no digit and plays no tone.
        f.state.LineRegistered = false;
        QTest::mousePress(f.screen.control("Picture30_P"), Qt::LeftButton);
        QVERIFY(f.screen.control("Picture30")->isVisible());
        QTest::mouseRelease(f.screen.control("Picture30"), Qt::LeftButton);
        QVERIFY(f.screen.control("Picture30_P")->isVisible());
        QVERIFY(f.screen.box()->text().isEmpty());
        QCOMPARE(f.played, QStringList());
        f.state.LineRegistered = true;
        // Each key, by its picture's name, adds its character and plays its own tone.
        const QList<std::tuple<const char *, QString, QString>> keys = {
            {"Picture20_P", QStringLiteral("1"), QStringLiteral("Tone1.wav")},
            {"Picture21_P", QStringLiteral("2"), QStringLiteral("Tone2.wav")},
            {"Picture22_P", QStringLiteral("3"), QStringLiteral("Tone3.wav")},
            {"Picture25_P", QStringLiteral("4"), QStringLiteral("Tone4.wav")},
            {"Picture26_P", QStringLiteral("5"), QStringLiteral("Tone5.wav")},
            {"Picture27_P", QStringLiteral("6"), QStringLiteral("Tone6.wav")},
            {"Picture30_P", QStringLiteral("7"), QStringLiteral("Tone7.wav")},
            {"Picture31_P", QStringLiteral("8"), QStringLiteral("Tone8.wav")},
            {"Picture32_P", QStringLiteral("9"), QStringLiteral("Tone9.wav")},
            {"Picture35_P", QStringLiteral("*"), QStringLiteral("Tonestar.wav")},
            {"Picture36_P", QStringLiteral("0"), QStringLiteral("Tone0.wav")},
            {"Picture37_P", QStringLiteral("#"), QStringLiteral("Tonepnd.wav")},
        };
        // The box and the tone list are cleared before each key, so each click is checked on its
        // own; for example, Picture36_P gives 0 and Tone0.wav.
        for (const auto &[name, character, tone] : keys) {
            f.screen.box()->clear();
            f.played.clear();
            QTest::mouseClick(f.window.findChild<QWidget *>(QLatin1String(name)), Qt::LeftButton);
            QCOMPARE(f.screen.box()->text(), character);
            QCOMPARE(f.played, QStringList{tone});
        }
    }

    void keyReleasedAwayComesBackUpWithoutADigit()
    {
        DialPadFixture f;
        QWidget *front = f.screen.control("Picture26_P");
        QWidget *pressedLook = f.screen.control("Picture26");
        QTest::mousePress(front, Qt::LeftButton);
        QVERIFY(pressedLook->isVisible() && !front->isVisible());
        // Released at (-20, -20), outside the pressed picture, so the press is cancelled: the
        // resting picture returns and no 5 is added.
        QTest::mouseRelease(pressedLook, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(front->isVisible() && !pressedLook->isVisible());
        QVERIFY(f.screen.box()->text().isEmpty());
        // The next press works as usual.
        QTest::mouseClick(front, Qt::LeftButton);
        QCOMPARE(f.screen.box()->text(), QStringLiteral("5"));
    }

    void keysTypedOnTheWindowGoToTheBox()
    {
        DialPadFixture f;
        f.window.setFocus();
        QVERIFY(f.window.focusWidget() != f.screen.box());
        QTest::keyClick(&f.window, Qt::Key_5);
        QCOMPARE(f.screen.box()->text(), QStringLiteral("5"));
        QVERIFY(f.screen.box()->hasFocus());
    }

    void dialShowsTheCallAndHangUpBringsTheDialButtonBack()
    {
        DialPadFixture f;
        // Set directly, so no tones are played before dialling.
        f.screen.box()->setText(QStringLiteral("11234"));
        QTest::mouseClick(f.screen.control("Picture6"), Qt::LeftButton);
        // The box's text is dialled as it stands, with the fixture's server appended after @.
        QCOMPARE(f.engine.calls, QStringList{QStringLiteral("11234@127.0.0.1:45060")});
        QVERIFY(f.screen.control("Picture13")->isVisible());
        QVERIFY(!f.screen.control("Picture6")->isVisible() && !f.screen.control("Picture6_P")->isVisible());
        QCOMPARE(f.screen.text("lblmsg"), QStringLiteral("Trying"));
        QCOMPARE(f.screen.text("lblDestName"), QStringLiteral("Country: On Net Call"));
        QCOMPARE(f.screen.text("lblRate"), QStringLiteral("Rate Per Minute: N/A"));
        QCOMPARE(f.screen.text("lblDuration"), QStringLiteral("00:00:00"));
        QVERIFY(f.screen.shown("QProGIF1"));

        // Fed straight to the events object, with no engine involved; only after it does CallTimer
        // run and lblDuration advance within 3 s.
        f.app->events.ResponseDesc(4000, 0);
        QCOMPARE(f.screen.text("lblmsg"), QStringLiteral("Connected to: 11234"));
        QVERIFY(f.screen.timer("CallTimer")->isActive());
        QVERIFY(!f.screen.shown("QProGIF1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.screen.text("lblDuration"), QStringLiteral("00:00:01"), 3000);

        // Hanging up clears InCall and CallConnected at once, before any further event arrives.
        QTest::mouseClick(f.screen.control("Picture13"), Qt::LeftButton);
        QVERIFY(!f.state.InCall && !f.state.CallConnected);
        QVERIFY(f.screen.control("Picture6")->isVisible() && !f.screen.control("Picture13")->isVisible());
        f.state.LastCallDelay = 0;
        // This later event, with LastCallDelay at 0, stops CallTimer and leaves BalUpdateTimer off
        // and the duration hidden.
        f.app->events.ResponseDesc(8000, 1);
        QVERIFY(!f.screen.timer("CallTimer")->isActive());
        // A delay of 0 never fires: the status line keeps waiting for the detail.
        QCOMPARE(f.screen.text("lblmsg"), QStringLiteral("Disconnected. Getting last call data"));
        QVERIFY(!f.screen.timer("BalUpdateTimer")->isActive());
        QVERIFY(!f.screen.shown("lblDuration"));
    }

    void incomingWindowRingsAndTimesOut()
    {
        DialPadFixture f;
        // A caller ID in quoted-name form; the label shows only the quoted name, as Incoming Call
        // From Ada with a trailing space.
        f.engine.callerId = QStringLiteral("\"Ada\" <sip:1002@127.0.0.1>");
        f.app->calls.incomingAlert();
        frmIncoming *incoming = f.app->host.incomingWindow();
        QVERIFY(incoming && incoming->isVisible());
        QCOMPARE(incoming->windowTitle(), QStringLiteral("Incoming Call"));
        QCOMPARE(incoming->lblIncomingCall->text(), QStringLiteral("Incoming Call From Ada "));
        QCOMPARE(incoming->TimerSound.interval(), 1500);
        QVERIFY(incoming->isModal());
        // A QPointer turns null once the window is deleted, so the test can wait for the window to
        // go without touching a dangling pointer.
        QPointer<frmIncoming> watched = incoming;
        // Emitting TimerPrompt's timeout fifteen times, directly and at once, runs the prompt out
        // without real time passing.
        for (int i = 0; i < 15; ++i)
            QMetaObject::invokeMethod(&incoming->TimerPrompt, "timeout", Qt::DirectConnection);
        QTRY_VERIFY(!watched);
        QVERIFY(!f.state.IncomingCall);
        QCOMPARE(f.engine.calls.last(), QStringLiteral("reject 403"));
    }
};

QV_TEST_MAIN(TestDialPad)
#include "tst_dial_pad.moc"
