/*
 * Drives CallEvents through a fixture that wires a fake voice engine and a recording view into the
 * real registration, call control and rate objects. Each test then checks the status text, the
 * process state, the view's recorded calls and the log. Engine results are fed in one of two ways:
 * straight into ResponseDesc, or queued on the fake engine and handed over by pump, which takes
 * one per tick. In two tests call control gets the same pump, so placing a call first drains
 * events still waiting from the previous one.
 */
#include "core/activity_log.h"
#include "core/deployment_config.h"
#include "core/process_state.h"
#include "services/call_rates.h"
#include "support/api_fixture.h"
#include "support/fake_voice_engine.h"
#include "support/recording_call_view.h"
#include "support/test_home.h"
#include "telephony/call_control.h"
#include "telephony/call_events.h"
#include "telephony/registration.h"

namespace {

// Members are initialized in declaration order, so the engine and view must stay above the objects
// that take references to them, and rates must stay above calls for the same reason.
struct CallFixture : ApiFixture {
    FakeVoiceEngine engine;
    RecordingCallView view;
    CallRates rates{context, signedApi, provisioning};
    SipRegistration registration{state, log, engine, deployment, view};
    CallControl calls{state, log, engine, rates, view, view};
    CallEvents events{state, log, engine, registration, calls, view, view};

    CallFixture()
    {
        // The tests read the log text, so the debug setting is on and a first line is logged
        // before any event arrives.
        state.DebugSetting = QStringLiteral("1");
        // This delay of 2 is what reappears as balanceDelay 2000 (2 × 1000) once a timed outgoing
        // call ends.
        state.LastCallDelay = 2;
        log.LogAlways(QStringLiteral("start"));
    }
};

} // namespace

class TestCallEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outgoingCallFromTryingToTheLastCallDetail()
    {
        CallFixture f;
        f.state.InCall = true;
        f.state.DialledNumber = QStringLiteral("442071234567");
        // Codes 2500, 3000 and 4000 give Trying, Ringing and Connected; the connected text names
        // DialledNumber.
        f.events.ResponseDesc(2500, 0);
        QCOMPARE(f.view.status, QStringLiteral("Trying"));
        f.events.ResponseDesc(3000, 0);
        QCOMPARE(f.view.status, QStringLiteral("Ringing"));
        f.events.ResponseDesc(4000, 0);
        QCOMPARE(f.view.status, QStringLiteral("Connected to: 442071234567"));
        // Connecting also marks a wrap-up as due, which the end of the call clears.
        QVERIFY(f.state.CallConnected && f.state.CallWrapUpDue);
        // A late ringing report leaves the call connected on screen.
        f.events.ResponseDesc(3000, 0);
        QCOMPARE(f.view.status, QStringLiteral("Connected to: 442071234567"));
        // A nonzero call length makes the end fetch last call detail: the view turns busy with a
        // delay of 2000, and CallSeconds goes back to 0.
        f.state.CallSeconds = 5;
        f.events.ResponseDesc(8000, 1);
        QCOMPARE(f.view.status, QStringLiteral("Disconnected. Getting last call data"));
        QCOMPARE(f.view.balanceDelay, 2000);
        QVERIFY(f.view.busy);
        QVERIFY(!f.state.InCall && !f.state.CallConnected && !f.state.CallWrapUpDue);
        QCOMPARE(f.state.CallSeconds, 0);
        QVERIFY(f.view.calls.contains(QStringLiteral("play Hangup.wav")));
        const QString text = f.logText();
        QVERIFY(text.contains(QStringLiteral(":ResponseDesc, intCode = 4000, intCause = 0\n")));
        QVERIFY(text.contains(QStringLiteral(":Ringing At : 442071234567\n")));
        QVERIFY(text.contains(QStringLiteral(":Connected To:442071234567\n")));
        QVERIFY(text.contains(QStringLiteral(":Call Disconnected, Cause = CAUSE_NORMAL\n")));
        // The call's log closes with a rule of 77 dashes after the line prefix.
        QVERIFY(text.contains(QLatin1Char(':') + QString(77, QLatin1Char('-')) + QLatin1Char('\n')));
    }

    // A call placed right after a hang-up, while the hung-up call's end still waits among the engine's events:
    // that end is handled first, and the new call goes on.
    void aCallRightAfterAHangUpIsNotEndedByTheOldEnd()
    {
        CallFixture f;
        // With the pump set, click_call can hand queued engine events to CallEvents before it
        // dials.
        f.calls.setEventPump([&f] { f.events.pump(); });
        f.state.LineRegistered = true;
        f.view.dialled = QStringLiteral("123");
        f.calls.click_call();
        f.events.ResponseDesc(4000, 0);
        f.state.CallSeconds = 3;
        f.calls.Click_Hangup();
        QVERIFY(f.state.CallWrapUpDue && !f.state.InCall);
        // The old call's end, code 8000 with cause 1, is queued but not yet handled when the next
        // call is placed.
        f.engine.events.push_back({8000, 1});
        f.view.dialled = QStringLiteral("124");
        f.calls.click_call();
        QVERIFY(f.state.InCall);
        // click_call drained the queue, so the old end was handled first (balance delay 2000 from
        // its 3 timed seconds, CallSeconds back to 0) without ending the new call.
        QVERIFY(f.engine.events.empty());
        QCOMPARE(f.engine.calls.last(), QStringLiteral("124@"));
        QCOMPARE(f.view.balanceDelay, 2000);
        QCOMPARE(f.state.CallSeconds, 0);
    }

    // Events name their call: the end of a call hung up before, arriving only after the next call was placed
    // and answered, changes nothing of the new call; the new call's own end ends it.
    void aLateEndOfAnEarlierCallChangesNothing()
    {
        CallFixture f;
        f.calls.setEventPump([&f] { f.events.pump(); });
        f.state.LineRegistered = true;
        f.view.dialled = QStringLiteral("123");
        f.calls.click_call();
        // Each placed call gets its own SipCall id, carried as the third field of a queued event.
        const qint32 first = f.state.SipCall;
        f.engine.events.push_back({4000, 0, first});
        f.events.pump();
        f.calls.Click_Hangup();
        f.view.dialled = QStringLiteral("124");
        f.calls.click_call();
        const qint32 second = f.state.SipCall;
        QVERIFY(second != first);
        f.engine.events.push_back({4000, 0, second});
        f.events.pump();
        // The first call's end arrives only now; it is logged and dropped rather than ending the
        // second call.
        f.engine.events.push_back({8000, 1, first});
        f.events.pump();
        QVERIFY(f.state.InCall && f.state.CallConnected);
        QCOMPARE(f.view.status, QStringLiteral("Connected to: 124"));
        QVERIFY(f.logText().contains(QStringLiteral("Event 8000 of an earlier call (%1) dropped").arg(first)));
        f.engine.events.push_back({8000, 1, second});
        f.events.pump();
        QVERIFY(!f.state.InCall);
        QVERIFY(f.view.status.startsWith(QStringLiteral("Disconnected")));
    }

    // Cause 1 is a normal end; causes 10 and 8 fail the call with the texts shown. Cause 55 lies
    // outside the causes handled, so the status keeps the view's initial text and the cause is
    // logged empty.
    void disconnectCauses_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logged");
        QTest::newRow("normal") << 1 << QStringLiteral("Disconnected") << QStringLiteral("CAUSE_NORMAL");
        QTest::newRow("network error") << 10 << QStringLiteral("Call Failed: Unable to contact server (4037)")
                                       << QStringLiteral("Unable to contact server (4037),CAUSE_NETWORK_ERROR");
        QTest::newRow("busy") << 8 << QStringLiteral("Call Failed: Unable to contact server (4035)")
                              << QStringLiteral("Unable to contact server (4035),CAUSE_BUSY");
        QTest::newRow("outside the table") << 55 << QStringLiteral("before") << QString();
    }
    void disconnectCauses()
    {
        QFETCH(int, cause);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        CallFixture f;
        f.state.InCall = true;
        // The call is marked in progress but never connected, so only the cause decides the status
        // and the logged cause name.
        f.events.ResponseDesc(8000, cause);
        QCOMPARE(f.view.status, status);
        QVERIFY(f.logText().contains(QStringLiteral(":Call Disconnected, Cause = ") + logged + QLatin1Char('\n')));
        // Never connected: nothing to wrap up, no last call detail.
        QCOMPARE(f.view.balanceDelay, -1);
        QVERIFY(!f.view.busy);
    }

    void shortCallFetchesNoDetail()
    {
        // Nothing marked the call in progress and CallSeconds is still 0, so the end hides the
        // info panel and asks for no last call detail.
        CallFixture f;
        f.events.ResponseDesc(4000, 0);
        f.events.ResponseDesc(8000, 1);
        QCOMPARE(f.view.balanceDelay, -1);
        QVERIFY(!f.view.busy);
        QVERIFY(f.view.calls.contains(QStringLiteral("hide info")));
    }

    void incomingCallConnectsAndClosesItsWindow()
    {
        CallFixture f;
        // An incoming call shows CallerId instead of the dialled number and opens the incoming
        // info panel.
        f.state.IncomingCall = true;
        f.state.CallerId = QStringLiteral("1002");
        f.events.ResponseDesc(4000, 0);
        QCOMPARE(f.view.status, QStringLiteral("Connected to: 1002"));
        QVERIFY(f.view.calls.contains(QStringLiteral("info IN")));
        f.state.CallSeconds = 3;
        f.events.ResponseDesc(8000, 1);
        // Its end closes the incoming window and clears IncomingCall, and asks for no detail even
        // after 3 seconds.
        QVERIFY(f.view.calls.contains(QStringLiteral("close incoming")));
        QCOMPARE(f.view.balanceDelay, -1);
        QVERIFY(!f.state.IncomingCall);
    }

    void pumpHandsOutOneEventPerTick()
    {
        CallFixture f;
        // Three queued events; the third, 100000, cannot be held in 16 bits.
        f.engine.events = {{2500, 0}, {3000, 0}, {100000, 0}};
        f.events.pump();
        QCOMPARE(f.view.status, QStringLiteral("Trying"));
        QCOMPARE(f.engine.events.size(), std::size_t(2));
        f.events.pump();
        QCOMPARE(f.view.status, QStringLiteral("Ringing"));
        QCOMPARE(f.engine.events.size(), std::size_t(1));
        // A code too wide for 16 bits is dropped without a log line.
        f.events.pump();
        QVERIFY(f.engine.events.empty());
        QVERIFY(!f.logText().contains(QStringLiteral("intCode = 100000")));
        // With nothing queued a tick changes nothing.
        const QString logBefore = f.logText();
        f.events.pump();
        QCOMPARE(f.logText(), logBefore);
        // Only the two 16-bit codes reached ResponseDesc's log line.
        QCOMPARE(f.logText().count(QStringLiteral(":ResponseDesc, intCode = ")), 2);
        QCOMPARE(f.view.status, QStringLiteral("Ringing"));
    }
};

QV_TEST_MAIN(TestCallEvents)
#include "tst_call_events.moc"
