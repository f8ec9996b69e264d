/*
 * Unit tests for the telephony layer, driven through Qt Test's data-driven slots and a shared
 * fixture. Pure helpers are checked on tables of inputs and expected outputs: caller texts,
 * minutes a balance buys, spending-limit actions, dial links, durations, key codes and the debug
 * switch. Tests of CallControl build a fixture whose fake engine and recording view turn every
 * effect into strings. Each test then compares those strings, the shared state flags and the log
 * text against the expected outcome. Two tests spin nested event loops, against a local server
 * that never answers or through an endpoint walk, to check re-entry and a list replaced mid-walk.
 */
#include "api/endpoint_walk.h"
#include "services/call_rates.h"
#include "support/api_fixture.h"
#include "support/fake_voice_engine.h"
#include "support/recording_call_view.h"
#include "support/test_home.h"
#include "telephony/call_control.h"
#include "telephony/call_events.h"
#include "telephony/call_texts.h"
#include "telephony/debug_switch.h"
#include "telephony/dial_link.h"
#include "telephony/spending_limit.h"

#include <QTcpServer>
#include <QTimer>

namespace {

// The call logic with a registered line, an engine that records its calls, and no rate endpoints.
struct CallControlFixture : ApiFixture {
    // Members are built in declaration order and later ones take references to earlier ones:
    // control needs engine, rates and view, and events needs registration and control. Moving a
    // member above the ones it uses would hand it references to objects not yet constructed.
    FakeVoiceEngine engine;
    RecordingCallView view;
    CallRates rates{context, signedApi, provisioning};
    // The one recording view fills two constructor parameters, so everything either interface does
    // lands in the same calls, messages and status fields that the tests read.
    CallControl control{state, log, engine, rates, view, view};
    SipRegistration registration{state, log, engine, deployment, view};
    CallEvents events{state, log, engine, registration, control, view, view};

    CallControlFixture()
    {
        state.LineRegistered = true;
        state.SipServers = {QStringLiteral("127.0.0.1:45060")};
        state.SipServerIndex = 1;
        state.SipCodecs = QStringLiteral("PCMU PCMA");
    }
};

} // namespace

// The Q_OBJECT class is declared in this .cpp file, so the moc output included at the end of the
// file is needed for its private slots to run as tests.
class TestCallControl : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void texts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("number");
        // The expected display form cuts at the opening angle bracket and drops the quotes,
        // keeping the blank before it: "Rig Caller " with its trailing space. The number is the
        // part between "sip:" and "@".
        QTest::newRow("quoted name keeps its blank") << QStringLiteral("\"Rig Caller\" <sip:1002@127.0.0.1>")
                                                     << QStringLiteral("Rig Caller ") << QStringLiteral("1002");
        QTest::newRow("address only") << QStringLiteral("<sip:1002@127.0.0.1>") << QStringLiteral("sip:1002")
                                      << QStringLiteral("1002");
        QTest::newRow("bare address") << QStringLiteral("sip:+4420@example.com")
                                      << QStringLiteral("sip:+4420@example.com") << QStringLiteral("+4420");
        // Without an "@" the text comes back unchanged and no number is found; an empty input
        // gives empty results for both.
        QTest::newRow("no @") << QStringLiteral("<anonymous>") << QStringLiteral("<anonymous>") << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    // The caller's display form, and the number in its address for the address book.
    void texts()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, number);
        // Both helpers take the same raw caller ID, so each row checks the display text and the
        // address-book number side by side.
        QCOMPARE(CallerDisplayForm(input), expected);
        QCOMPARE(CallerAddressUser(input), number);
    }

    // The last-call request waits in a nested event loop; a tick of the balance timer meanwhile does not start a
    // second fetch inside the first.
    void aBalanceTickDoesNotReenterItself()
    {
        CallControlFixture f;
        // Because the server accepts connections, the request neither fails at once nor gets a
        // reply. It waits in its event loop until the short timeouts set below run out.
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("https://127.0.0.1:%1/norvel/last_call").arg(silent.serverPort());
        // Auth and last-call URLs both point at the silent port, so whichever request the tick
        // makes first blocks the same way.
        f.state.AuthUrls = {QStringLiteral("https://127.0.0.1:%1/auth").arg(silent.serverPort())};
        f.state.LastCallUrls = {url};
        f.state.ConnectTimeout = 100;
        f.state.ReceiveTimeout = 100;
        QStringList seenByTheInnerTick;
        bool innerTickRan = false;
        // The timer fires 200 ms in, while the outer tick is still inside its request. Making the
        // silent server the timer's context object stops the lambda from running once the server
        // is destroyed at the end of the test.
        QTimer::singleShot(200, &silent, [&] {
            f.control.balUpdateTick();
            seenByTheInnerTick = f.view.calls;
            innerTickRan = true;
        });
        // innerTickRan being true afterwards proves the outer tick spun an event loop long enough
        // for the timer. The empty list seen by the inner tick, together with exactly one "last
        // call" entry, shows that the inner tick neither fetched nor touched the view.
        f.control.balUpdateTick();
        QVERIFY(innerTickRan);
        QCOMPARE(seenByTheInnerTick, QStringList());
        QCOMPARE(f.view.calls.filter(QStringLiteral("last call")).size(), 1);
    }

    // A handler in a request's nested event loop may replace the endpoint list being walked: the walk goes on
    // over the list it began with (the sanitizer build catches a walk over the freed one).
    void aWalkSurvivesItsListBeingReplaced()
    {
        ApiFixture f;
        // Three unreachable endpoints. The callback never reports success, so the walk has to try
        // every one of them.
        f.state.BalanceUrls = {QStringLiteral("https://a.invalid/1"), QStringLiteral("https://a.invalid/2"),
                               QStringLiteral("https://a.invalid/3")};
        WalkPlan plan;
        plan.apiName = QStringLiteral("BALANCE");
        plan.failedPrefix = QStringLiteral("Balance API failed. (");
        plan.setCodes(5051);
        QStringList visited;
        // Each visit overwrites state.BalanceUrls with a single b.invalid address. The walk was
        // handed that same member, so this checks that it iterates over a list held apart from the
        // one being reassigned.
        const WalkResult result = WalkEndpoints(f.context, f.state.BalanceUrls, plan, [&](const QString &url) {
            visited << url;
            f.state.BalanceUrls = {QStringLiteral("https://b.invalid/") + QString::number(visited.size())};
            return QString();
        });
        // After three empty replies the walk ends without success, and the visited list holds only
        // the three a.invalid URLs in their original order, none of the replacements.
        QVERIFY(!result.succeeded);
        QCOMPARE(visited, QStringList({QStringLiteral("https://a.invalid/1"), QStringLiteral("https://a.invalid/2"),
                                       QStringLiteral("https://a.invalid/3")}));
    }

    // The minutes a balance buys, in exact decimal arithmetic: 34.74 at 0.01 is 3474, never 3473.
    void maxMinutes_data()
    {
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("minutes");
        QTest::newRow("cents") << QStringLiteral("34.74") << QStringLiteral("0.0100") << QStringLiteral("3474");
        // 10.00 / 0.03 is 333.33…, and the result is truncated to whole minutes, giving 333. In
        // the next row, 0.02 / 0.03 is below one minute and gives "0", not an empty string.
        QTest::newRow("rounded down") << QStringLiteral("10.00") << QStringLiteral("0.0300") << QStringLiteral("333");
        QTest::newRow("less than a minute")
            << QStringLiteral("0.02") << QStringLiteral("0.0300") << QStringLiteral("0");
        QTest::newRow("whole numbers") << QStringLiteral("5") << QStringLiteral("1") << QStringLiteral("5");
        // An empty result means no figure can be shown. That holds for a zero rate, the "N/A"
        // on-net rate, a failed lookup (empty rate), an error text as the balance, and a negative
        // balance.
        QTest::newRow("free rate") << QStringLiteral("5.00") << QStringLiteral("0.0000") << QString();
        QTest::newRow("on-net rate") << QStringLiteral("5.00") << QStringLiteral("N/A") << QString();
        QTest::newRow("failed lookup") << QStringLiteral("5.00") << QString() << QString();
        QTest::newRow("balance error") << QStringLiteral("Error (4444)") << QStringLiteral("0.0100") << QString();
        QTest::newRow("negative balance") << QStringLiteral("-1.00") << QStringLiteral("0.0100") << QString();
    }
    void maxMinutes()
    {
        QFETCH(QString, balance);
        QFETCH(QString, rate);
        QFETCH(QString, minutes);
        QCOMPARE(MaxMinutesAt(balance, rate), minutes);
    }

    // The spending limit buys whole minutes at the call's rate: a warning a minute before their end, the hang-up
    // at it; a limit below one minute's cost ends the call at its first second.
    void spendingLimit_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QList<qint64>>("warnAt");
        QTest::addColumn<qint64>("hangUpAt");
        // 1.00 at 0.25 a minute buys 4 minutes: hang-up at second 240, warning one minute earlier
        // at 180. The next row works out the same way: 0.03 at 0.01 is 3 minutes, so the warning
        // comes at 120 and the hang-up at 180.
        QTest::newRow("four minutes") << QStringLiteral("1.00") << QStringLiteral("0.2500") << QList<qint64>{180}
                                      << qint64(240);
        QTest::newRow("exactly the limit")
            << QStringLiteral("0.03") << QStringLiteral("0.0100") << QList<qint64>{120} << qint64(180);
        // Exactly one minute: the warning point would be second 0, so it comes at the first second
        // the loop checks, and the hang-up follows at 60.
        QTest::newRow("one minute") << QStringLiteral("0.50") << QStringLiteral("0.5000") << QList<qint64>{1}
                                    << qint64(60);
        // 0.01 at 0.05 a minute buys no whole minute. There is no warning, and the hang-up comes
        // at second 1.
        QTest::newRow("below a minute") << QStringLiteral("0.01") << QStringLiteral("0.0500") << QList<qint64>{}
                                        << qint64(1);
        // Every row from here gets no action at all (hangUpAt 0): no limit, an on-net, free or
        // failed rate, a zero limit, more than two decimals, or a limit that is not a number.
        QTest::newRow("no limit") << QString() << QStringLiteral("0.0100") << QList<qint64>{} << qint64(0);
        QTest::newRow("on-net call") << QStringLiteral("1") << QStringLiteral("N/A") << QList<qint64>{} << qint64(0);
        QTest::newRow("free call") << QStringLiteral("1") << QStringLiteral("0.0000") << QList<qint64>{} << qint64(0);
        QTest::newRow("failed lookup") << QStringLiteral("1") << QString() << QList<qint64>{} << qint64(0);
        QTest::newRow("zero limit") << QStringLiteral("0") << QStringLiteral("0.0100") << QList<qint64>{} << qint64(0);
        QTest::newRow("three decimals") << QStringLiteral("1.005") << QStringLiteral("0.0100") << QList<qint64>{}
                                        << qint64(0);
        QTest::newRow("not a number") << QStringLiteral("ten") << QStringLiteral("0.0100") << QList<qint64>{}
                                      << qint64(0);
    }
    void spendingLimit()
    {
        QFETCH(QString, limit);
        QFETCH(QString, rate);
        QFETCH(QList<qint64>, warnAt);
        QFETCH(qint64, hangUpAt);
        QList<qint64> warned;
        qint64 hungUp = 0;
        // Asks for an action at each second from 1 up to 400 and stops at the first HangUp. Every
        // Warn is collected, so one warning too many or too few fails the comparison.
        for (qint64 second = 1; second <= 400 && hungUp == 0; ++second) {
            const SpendingLimitAction action = SpendingLimitAt(limit, rate, second);
            if (action == SpendingLimitAction::Warn)
                warned << second;
            if (action == SpendingLimitAction::HangUp)
                hungUp = second;
        }
        QCOMPARE(warned, warnAt);
        QCOMPARE(hungUp, hangUpAt);
    }

    // A connected outgoing call at its limit is hung up, with the reason; an incoming one is never limited.
    void callEndsAtTheSpendingLimit()
    {
        CallControlFixture f;
        // Same limit and rate as the "one minute" row above: a warning at the first tick and the
        // hang-up at the 60th.
        f.control.setSpendingLimit(QStringLiteral("0.50"));
        f.state.InCall = f.state.CallConnected = f.state.RateLookupDone = true;
        f.state.RateText = QStringLiteral("0.5000");
        // Gives the duration label a valid starting text, since callTimerTick advances that label
        // as well as CallSeconds.
        f.view.setDurationText(QStringLiteral("00:00:00"));
        f.control.callTimerTick();
        QCOMPARE(f.view.status, QStringLiteral("This call reaches your spending limit in one minute"));
        // Ticks until CallSeconds reaches 59; the call must still be up there. The 60th tick ends
        // it: the engine records "reject 403", and the message quotes the limit as it was set,
        // "0.50".
        while (f.state.CallSeconds < 59)
            f.control.callTimerTick();
        QVERIFY(f.state.InCall);
        f.control.callTimerTick();
        QVERIFY(!f.state.InCall);
        QCOMPARE(f.engine.calls.last(), QStringLiteral("reject 403"));
        QCOMPARE(f.view.messages,
                 QStringList{QStringLiteral("The call was ended: it reached your spending limit of 0.50 per call.")});

        CallControlFixture incoming;
        // A limit of 0.01 at 0.50 a minute would end an outgoing call at its first second. The
        // incoming call stays up through that same tick.
        incoming.control.setSpendingLimit(QStringLiteral("0.01"));
        incoming.state.InCall = incoming.state.CallConnected = incoming.state.IncomingCall = true;
        incoming.state.RateLookupDone = true;
        incoming.state.RateText = QStringLiteral("0.5000");
        incoming.control.callTimerTick();
        QVERIFY(incoming.state.InCall);
    }

    // Links from the desktop: the number cleaned to dial characters, the country code first; anything else is
    // refused with the reason.
    void dialLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("error");
        // The two error templates the table uses. notANumber quotes the rejected text after
        // percent-decoding and parameter removal; noNumber is for links with nothing left to dial.
        const QString notANumber = QStringLiteral("This link cannot be dialled: \"%1\" is not a phone number.");
        const QString noNumber = QStringLiteral("This link holds no phone number.");
        // Accepted numbers keep only dial characters: the plus sign, spaces, dashes, brackets and
        // dots are dropped. The scheme is matched regardless of case, as "TEL:" shows.
        QTest::newRow("tel with spaces") << QStringLiteral("tel:+44 20 7946 0000") << QStringLiteral("442079460000")
                                         << QString();
        QTest::newRow("tel with dashes and brackets")
            << QStringLiteral("TEL:+1 (212) 555-0100") << QStringLiteral("12125550100") << QString();
        QTest::newRow("tel percent-encoded")
            << QStringLiteral("tel:%2B44%2020.7946.0000") << QStringLiteral("442079460000") << QString();
        // Everything after ";" is dropped, so phone-context does not add its +44. Leading "//"
        // after the scheme is skipped too, and "*" and "#" are kept as service-code characters.
        QTest::newRow("tel with parameters")
            << QStringLiteral("tel:7946-0000;phone-context=+44") << QStringLiteral("79460000") << QString();
        QTest::newRow("tel with slashes") << QStringLiteral("tel://9000") << QStringLiteral("9000") << QString();
        QTest::newRow("service code") << QStringLiteral("tel:*100#") << QStringLiteral("*100#") << QString();
        QTest::newRow("sip user=phone") << QStringLiteral("sip:+442079460000@example.com;user=phone")
                                        << QStringLiteral("442079460000") << QString();
        // Blanks around the link are trimmed first. For sip and sips links the user part before
        // "@" is the number, and ";user=phone" is ignored.
        QTest::newRow("sips") << QStringLiteral(" sips:9000@127.0.0.1 ") << QStringLiteral("9000") << QString();
        QTest::newRow("sip name") << QStringLiteral("sip:alice@example.com") << QString()
                                  << notANumber.arg(QStringLiteral("alice"));
        QTest::newRow("sip host only") << QStringLiteral("sip:example.com") << QString() << noNumber;
        QTest::newRow("letters in tel") << QStringLiteral("tel:1-800-FLOWERS") << QString()
                                        << notANumber.arg(QStringLiteral("1-800-FLOWERS"));
        // %40 decodes to "@" before the check, so an encoded address inside a tel link is refused
        // and the error shows the decoded text.
        QTest::newRow("another party in the number") << QStringLiteral("tel:9000%40evil.example") << QString()
                                                     << notANumber.arg(QStringLiteral("9000@evil.example"));
        QTest::newRow("empty tel") << QStringLiteral("tel:") << QString() << noNumber;
        QTest::newRow("only a plus") << QStringLiteral("tel:+") << QString() << noNumber;
        // A 33-digit number is refused, and the error quotes only the first 32 of its digits.
        QTest::newRow("too long") << QStringLiteral("tel:") + QString(33, QLatin1Char('1')) << QString()
                                  << notANumber.arg(QString(32, QLatin1Char('1')));
        QTest::newRow("web address") << QStringLiteral("https://example.com/9000") << QString()
                                     << QStringLiteral("Only tel: and sip: links can be dialled.");
    }
    void dialLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, number);
        QFETCH(QString, error);
        const DialLink read = ReadDialLink(link);
        QCOMPARE(read.number, number);
        QCOMPARE(read.error, error);
        // IsDialLink is expected true for every row except the https one. That includes links
        // ReadDialLink refuses, so it checks the scheme only, not whether the number is valid.
        QCOMPARE(IsDialLink(link), !link.startsWith(QLatin1String("https")));
    }

    // The link among a start's arguments takes the words after it; the program's own name is never one.
    void dialLinkOfArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        // The first argument is the program itself. With nothing after it there is no link.
        QTest::newRow("none") << QStringList{QStringLiteral("quorvane")} << QString();
        QTest::newRow("one word") << QStringList{QStringLiteral("quorvane"), QStringLiteral("tel:9000")}
                                  << QStringLiteral("tel:9000");
        // The words after the link are joined with single spaces, so a number split by the shell
        // comes back whole for ReadDialLink to clean.
        QTest::newRow("words after it") << QStringList{QStringLiteral("quorvane"), QStringLiteral("tel:+44"),
                                                       QStringLiteral("20"), QStringLiteral("7946")}
                                        << QStringLiteral("tel:+44 20 7946");
        QTest::newRow("options before it") << QStringList{QStringLiteral("quorvane"), QStringLiteral("--hidden"),
                                                          QStringLiteral("sip:9000@example.com")}
                                           << QStringLiteral("sip:9000@example.com");
        // Even when the program's own name looks like a tel link it is skipped. "x" after it is
        // not a link, so the result is empty.
        QTest::newRow("a program named like a link")
            << QStringList{QStringLiteral("tel:1"), QStringLiteral("x")} << QString();
    }
    void dialLinkOfArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        QCOMPARE(DialLinkOfArguments(arguments), link);
    }

    void durationsCarryAndWrap()
    {
        // Seconds and minutes carry at 60. Hours do not wrap, so 99:59:59 becomes 100:00:00 with a
        // three-digit hour field.
        QCOMPARE(NextDurationText(QStringLiteral("00:00:59")), QStringLiteral("00:01:00"));
        QCOMPARE(NextDurationText(QStringLiteral("00:59:59")), QStringLiteral("01:00:00"));
        QCOMPARE(NextDurationText(QStringLiteral("99:59:59")), QStringLiteral("100:00:00"));
        QString text = QStringLiteral("00:00:00");
        // 3600 single steps from zero must land exactly on one hour. Any drift in the carrying
        // logic would show up here.
        for (int i = 0; i < 3600; ++i)
            text = NextDurationText(text);
        QCOMPARE(text, QStringLiteral("01:00:00"));
        // 3725 seconds is 1 h 2 min 5 s. 90000 seconds is 25 hours and shows as 01:00:00, so time
        // of day wraps at 24 hours, unlike the duration text above.
        QCOMPARE(TimeOfDayText(3725), QStringLiteral("01:02:05"));
        QCOMPARE(TimeOfDayText(90000), QStringLiteral("01:00:00"));
    }

    void keyCodesAndTones()
    {
        // Star maps to 10, pound to 11 and a digit to its own value. Any other key gives 0, which
        // cannot be told apart from the digit "0".
        QCOMPARE(DtmfCode(QStringLiteral("*")), 10);
        QCOMPARE(DtmfCode(QStringLiteral("#")), 11);
        QCOMPARE(DtmfCode(QStringLiteral("7")), 7);
        QCOMPARE(DtmfCode(QStringLiteral("x")), 0);
        // Tone files exist only for digits, star and pound. A letter gets an empty name, which
        // keysOfTheNumberBox relies on to expect no "play" call.
        QCOMPARE(ToneFileFor(QLatin1Char('7')), QStringLiteral("Tone7.wav"));
        QCOMPARE(ToneFileFor(QLatin1Char('*')), QStringLiteral("Tonestar.wav"));
        QCOMPARE(ToneFileFor(QLatin1Char('#')), QStringLiteral("Tonepnd.wav"));
        QVERIFY(ToneFileFor(QLatin1Char('a')).isEmpty());
    }

    void debugSwitchFlipsOnlyOnTheCode()
    {
        const DebugSwitch debugSwitch(QStringLiteral("*#*#"), QStringLiteral("7462"));
        QString setting = QStringLiteral("1");
        // The prefix alone gives PrefixOnly. A partial code after it gives None and leaves the
        // setting as it was.
        QCOMPARE(debugSwitch.onNumberChanged(QStringLiteral("*#*#"), setting), DebugSwitch::Outcome::PrefixOnly);
        QCOMPARE(debugSwitch.onNumberChanged(QStringLiteral("*#*#746"), setting), DebugSwitch::Outcome::None);
        // With the full code the setting flips, from "1" to "0" here. The outcome tells which way
        // it went.
        QCOMPARE(debugSwitch.onNumberChanged(QStringLiteral("*#*#7462"), setting), DebugSwitch::Outcome::SwitchedOff);
        QCOMPARE(setting, QStringLiteral("0"));
        // Every occurrence of the prefix is taken out before the comparison.
        QCOMPARE(debugSwitch.onNumberChanged(QStringLiteral("*#*#74*#*#62"), setting),
                 DebugSwitch::Outcome::SwitchedOn);
        QCOMPARE(setting, QStringLiteral("1"));
        // The code without the prefix is only a number: no outcome, and the setting stays "1".
        QCOMPARE(debugSwitch.onNumberChanged(QStringLiteral("7462"), setting), DebugSwitch::Outcome::None);
    }

    void dialPlacesTheCallThroughTheRegisteredServer()
    {
        CallControlFixture f;
        // The blanks around the typed number are trimmed. Both DialledNumber and the engine target
        // use "9000".
        f.view.dialled = QStringLiteral(" 9000 ");
        f.control.click_call();
        QVERIFY(f.state.InCall);
        QCOMPARE(f.state.DialledNumber, QStringLiteral("9000"));
        QCOMPARE(f.engine.calls, QStringList{QStringLiteral("9000@127.0.0.1:45060")});
        QCOMPARE(f.view.status, QStringLiteral("Trying"));
        QVERIFY(f.view.busy);
        QVERIFY(f.view.calls.contains(QStringLiteral("call buttons")));
        // No rate endpoint answered: the lookup ended in failure and the labels say so.
        QVERIFY(f.view.calls.contains(QStringLiteral("info OUT")));
        // The fixture sets no rate endpoints, so the lookup fails. DestinationName then holds an
        // "Error (" text and RateText stays empty, yet "info OUT" is still shown.
        QVERIFY(f.state.DestinationName.startsWith(QStringLiteral("Error (")));
        QVERIFY(f.state.RateText.isEmpty());
        QVERIFY(f.logText().contains(QStringLiteral(":User Initiates Call At :9000\n")));
    }

    void dialRefusals_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << true << QStringLiteral("Please enter a number to dial.");
        // Refusals show exactly one message, except on an unregistered line, where the call is
        // refused without any message. Each row checks that no call starts and the engine records
        // nothing.
        QTest::newRow("own number") << QStringLiteral("1001") << true << QStringLiteral("You cannot call yourself.");
        QTest::newRow("not registered") << QStringLiteral("9000") << false << QString();
        // A typed "@" address is refused with the digits-only message rather than being dialled on
        // another server.
        QTest::newRow("pasted address") << QStringLiteral("9000@elsewhere.example") << true
                                        << QStringLiteral("Numbers 0 to 9 only, please!");
    }
    void dialRefusals()
    {
        QFETCH(QString, number);
        QFETCH(bool, registered);
        QFETCH(QString, message);
        CallControlFixture f;
        f.state.LineRegistered = registered;
        f.view.dialled = number;
        f.control.click_call();
        QCOMPARE(f.view.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(!f.state.InCall);
        QVERIFY(f.engine.calls.isEmpty());
    }

    void onNetAndShortNumbersNeedNoLookup()
    {
        CallControlFixture f;
        // With "11234" no lookup runs: the labels are filled with "On Net Call" and "N/A"
        // directly, and "info OUT" is still shown.
        f.view.dialled = QStringLiteral("11234");
        f.control.click_call();
        QCOMPARE(f.state.DestinationName, QStringLiteral("On Net Call"));
        QCOMPARE(f.state.RateText, QStringLiteral("N/A"));
        QVERIFY(f.view.calls.contains(QStringLiteral("info OUT")));

        CallControlFixture shortNumber;
        shortNumber.view.dialled = QStringLiteral("123");
        // A fresh fixture with a three-digit number: it is dialled as is, no rate lookup is logged
        // and no "info OUT" call is made.
        shortNumber.control.click_call();
        QCOMPARE(shortNumber.engine.calls, QStringList{QStringLiteral("123@127.0.0.1:45060")});
        // What an earlier call looked up is not shown for this one.
        QVERIFY(!shortNumber.view.calls.contains(QStringLiteral("info OUT")));
        QVERIFY(!shortNumber.logText().contains(QStringLiteral("Rate Lookup API")));
    }

    void networkDownFailsTheDialAndEndsTheCall()
    {
        CallControlFixture f;
        // With the network marked down, click_call fails before reaching the engine. The status
        // and log carry the same "Unable to contact server" cause.
        f.control.setInternetAlive(false);
        f.view.dialled = QStringLiteral("9000");
        f.control.click_call();
        QCOMPARE(f.view.status, QStringLiteral("Call Failed: Unable to contact server (4037)"));
        QVERIFY(!f.state.InCall);
        QVERIFY(f.engine.calls.isEmpty());
        QVERIFY(f.logText().contains(
            QStringLiteral(":Call Disconnected, Cause = Unable to contact server (4037),CAUSE_NETWORK_ERROR\n")));
        // Forcing InCall on shows the timer's own check: while the network is down, a tick ends
        // the call, sets CallWrapUpDue and logs why.
        f.state.InCall = true;
        f.control.callTimerTick();
        QVERIFY(!f.state.InCall && f.state.CallWrapUpDue);
        QVERIFY(f.logText().contains(QStringLiteral(":Disconnecting Call As Net Is Down\n")));
    }

    void callTimerCountsOnTheLabel()
    {
        CallControlFixture f;
        // One tick both advances the label, carrying 59 seconds into a new minute, and counts
        // CallSeconds from 0 to 1.
        f.view.duration = QStringLiteral("00:00:59");
        f.control.callTimerTick();
        QCOMPARE(f.view.duration, QStringLiteral("00:01:00"));
        QCOMPARE(f.state.CallSeconds, 1);
    }

    void keysOfTheNumberBox_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QStringList>("messages");
        const QStringList none;
        // Kept means the key stays in the box. Digits are sent as DTMF only during a connected
        // outgoing call, using DtmfCode, so "*" goes out as 10. A connected incoming call sends
        // nothing.
        QTest::newRow("digit, idle") << QStringLiteral("7") << false << false << true << none << none;
        QTest::newRow("digit, outgoing call")
            << QStringLiteral("7") << true << false << true << QStringList{QStringLiteral("dtmf 7")} << none;
        QTest::newRow("star, outgoing call")
            << QStringLiteral("*") << true << false << true << QStringList{QStringLiteral("dtmf 10")} << none;
        QTest::newRow("digit, incoming call") << QStringLiteral("7") << true << true << true << none << none;
        QTest::newRow("backspace") << QStringLiteral("\b") << false << false << true << none << none;
        // A letter is dropped with the digits-only message. Escape with no call is dropped
        // silently, and backspace is kept.
        QTest::newRow("letter") << QStringLiteral("a") << false << false << false << none
                                << QStringList{QStringLiteral("Numbers 0 to 9 only, please!")};
        QTest::newRow("escape, idle") << QStringLiteral("\x1b") << false << false << false << none << none;
    }
    void keysOfTheNumberBox()
    {
        QFETCH(QString, key);
        QFETCH(bool, connected);
        QFETCH(bool, incoming);
        QFETCH(bool, kept);
        QFETCH(QStringList, engine);
        QFETCH(QStringList, messages);
        CallControlFixture f;
        f.state.CallConnected = connected;
        f.state.IncomingCall = incoming;
        QCOMPARE(f.control.numberBoxKey(key) == CallControl::KeyAction::Keep, kept);
        QCOMPARE(f.engine.calls, engine);
        QCOMPARE(f.view.messages, messages);
        // A tone plays exactly when the key has a tone file: digits and star, but not backspace, a
        // letter or escape.
        QCOMPARE(f.view.calls.contains(QStringLiteral("play ") + ToneFileFor(key.at(0))),
                 !ToneFileFor(key.at(0)).isEmpty());
    }

    void enterDialsOrHangsUpAndEscapeHangsUp()
    {
        CallControlFixture f;
        f.view.dialled = QStringLiteral("9000");
        // Enter with a number in the box places the call, and the key is dropped.
        QVERIFY(f.control.numberBoxKey(QStringLiteral("\r")) == CallControl::KeyAction::Drop);
        QVERIFY(f.state.InCall);
        // Escape during that call hangs it up. The engine records "reject 403" and a wrap-up is
        // marked due.
        QVERIFY(f.control.numberBoxKey(QStringLiteral("\x1b")) == CallControl::KeyAction::Drop);
        QVERIFY(!f.state.InCall && f.state.CallWrapUpDue);
        QVERIFY(f.engine.calls.contains(QStringLiteral("reject 403")));
    }

    void pictureKeysNeedARegisteredLine()
    {
        CallControlFixture f;
        f.state.LineRegistered = false;
        f.view.dialled.clear();
        // Without a registered line a picture key does nothing at all: the box stays empty and the
        // view records no call. Once registered, the digit is appended and its tone plays.
        f.control.pictureKey(QLatin1Char('5'));
        QVERIFY(f.view.dialled.isEmpty());
        QVERIFY(f.view.calls.isEmpty());
        f.state.LineRegistered = true;
        f.control.pictureKey(QLatin1Char('5'));
        QCOMPARE(f.view.dialled, QStringLiteral("5"));
        QCOMPARE(f.view.calls, QStringList{QStringLiteral("play Tone5.wav")});
    }

    void incomingCallRingsAndASecondOneIsTurnedAway()
    {
        CallControlFixture f;
        // The quoted name becomes CallerId "Ada " with its trailing blank, using the same display
        // form as the texts test.
        f.engine.callerId = QStringLiteral("\"Ada\" <sip:1002@127.0.0.1>");
        f.control.incomingAlert();
        // An alert sets InCall, IncomingCall and CallWrapUpDue together. The view plays the ring
        // file, then opens the incoming window, in that order.
        QVERIFY(f.state.InCall && f.state.IncomingCall && f.state.CallWrapUpDue);
        QCOMPARE(f.state.CallerId, QStringLiteral("Ada "));
        const qint32 first = f.state.SipCall;
        QCOMPARE(f.view.calls, (QStringList{QStringLiteral("play ringing.wav"), QStringLiteral("incoming window")}));
        f.control.acceptIncoming();
        QVERIFY(f.engine.calls.contains(QStringLiteral("answer")));
        // After the answer, this event moves the status to "Connected to:" followed by the
        // caller's display name.
        f.events.ResponseDesc(4000, 0);
        QCOMPARE(f.view.status, QStringLiteral("Connected to: Ada "));

        // A second caller while the first call is up: rejected and logged; the first call keeps its handle.
        f.engine.callerId = QStringLiteral("<sip:1003@127.0.0.1>");
        // The second alert is rejected: the engine records "reject 403" and the log names the
        // second caller. SipCall, CallerId and the connected state of the first call stay as they
        // were.
        f.control.incomingAlert();
        QCOMPARE(f.state.SipCall, first);
        QCOMPARE(f.state.CallerId, QStringLiteral("Ada "));
        QVERIFY(f.state.CallConnected && f.state.IncomingCall);
        QCOMPARE(f.engine.calls.last(), QStringLiteral("reject 403"));
        QVERIFY(f.logText().contains(QStringLiteral(":Missed Call From - sip:1003\n")));
    }

    void unansweredAndRejectedCallsEndWithoutDetail()
    {
        CallControlFixture f;
        f.engine.callerId = QStringLiteral("<sip:1002@127.0.0.1>");
        f.control.incomingAlert();
        // missIncoming clears IncomingCall and logs the missed caller. The event after it ends the
        // call, and the view's balance delay is -1 afterwards.
        f.control.missIncoming();
        QVERIFY(!f.state.IncomingCall);
        QVERIFY(f.logText().contains(QStringLiteral(":Missed Call From - sip:1002\n")));
        f.events.ResponseDesc(8000, 8);
        QVERIFY(!f.state.InCall);
        QCOMPARE(f.view.balanceDelay, -1);

        // A new alert on the same fixture after the first call has ended. rejectIncoming clears
        // IncomingCall and sends the same "reject 403" to the engine.
        f.control.incomingAlert();
        f.control.rejectIncoming();
        QVERIFY(!f.state.IncomingCall);
        QCOMPARE(f.engine.calls.last(), QStringLiteral("reject 403"));
    }
};

QV_TEST_MAIN(TestCallControl)
#include "tst_call_control.moc"
