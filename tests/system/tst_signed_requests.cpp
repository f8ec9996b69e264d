/*
 * System tests for signed API requests and provisioning against a LocalProvider over HTTPS. Each
 * test builds an ApiFixture, opens a session through open(), sets provider faults before the call
 * they must reach, then checks the answer, the state fields, the provider's hit counts and the new
 * log text. balance() is the shared request path: SetRequestHa2 for the URL and path, then
 * SignedApiCall under an API name. Later tests use the same fixture to drive BalanceService,
 * CallControl's balUpdateTick and provisioning.
 */
#include "services/balance.h"
#include "services/call_rates.h"
#include "support/api_fixture.h"
#include "support/fake_voice_engine.h"
#include "support/local_provider.h"
#include "support/recording_call_view.h"
#include "support/test_home.h"
#include "telephony/call_control.h"

#include <QTimer>

// Signed requests and provisioning against the local provider over real HTTPS.
class TestSignedRequests : public QObject {
    Q_OBJECT

    // A fixture with an open session on the provider's first endpoint.
    static void open(ApiFixture &f, LocalProvider &provider)
    {
        // The auth address must be in place before OpenApiSession; the balance address is set only
        // after the session is open.
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(f.session.OpenApiSession());
        f.state.BalanceUrls = {provider.url(0, QStringLiteral("/norvel/balance"))};
    }
    static QString balance(ApiFixture &f, const QString &apiName = QStringLiteral("BALANCE"))
    {
        // SetRequestHa2 is called before every SignedApiCall, with the URL and path of the request
        // about to be signed.
        f.signedApi.SetRequestHa2(f.state.BalanceUrls.first(), QStringLiteral("/norvel/balance"));
        return f.signedApi.SignedApiCall(f.state.BalanceUrls.first(), apiName);
    }

private Q_SLOTS:
    void staleChallengeSignsAgain()
    {
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        const QString session = f.state.SessionId;
        // One stale challenge, on the first balance request only.
        provider.fault(QStringLiteral("balance"), QStringLiteral("stale"), 1);
        QVERIFY(balance(f).contains(QStringLiteral("<value>25.00</value>")));
        // A stale answer re-signs within the same session; no new session is opened.
        QCOMPARE(f.state.SessionId, session);
        // The nonce count is kept as eight-digit text, and the stale challenge has moved it on.
        QCOMPARE(f.state.NonceCountText, QStringLiteral("00000003"));
        QVERIFY(f.logText().contains(QStringLiteral(":BALANCE API REQUEST UN-AUTHORIZED, STALE = TRUE\n")));
    }

    // A request signed while another waits (a balance tick during a slow page) leaves the waiting one its own
    // signature and its own result: the waiting one, challenged afterwards, is signed again for its own path
    // and answered; the failure of the one in between is not taken for its own.
    void aRequestMadeWhileAnotherWaitsChangesNothingOfIt()
    {
        // The first last_call request is both held back 500 ms and answered with a stale
        // challenge.
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        const QString lastCall = provider.url(0, QStringLiteral("/norvel/last_call"));
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("500"));
        provider.fault(QStringLiteral("last_call"), QStringLiteral("slowstale"), 1);
        QString inner;
        QString innerCode;
        // Fires at 150 ms, while the outer request is still waiting, and sends a balance request
        // to a dead address.
        QTimer::singleShot(150, [&] {
            f.state.BalanceUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/balance"))};
            inner = balance(f);
            // The inner code is taken at once, before the outer request can change LastErrorCode.
            innerCode = f.state.LastErrorCode;
        });
        f.signedApi.SetRequestHa2(lastCall, QStringLiteral("/norvel/last_call"));
        const QString outer = f.signedApi.SignedApiCall(lastCall, QStringLiteral("LASTCALL"));
        QCOMPARE(inner, QStringLiteral("ERROR"));
        QCOMPARE(innerCode, QStringLiteral("4444"));
        QVERIFY2(outer.contains(QStringLiteral("<last_call>")), qPrintable(outer));
        // The outer request succeeded after its re-sign, so the inner failure's code is not left
        // behind.
        QCOMPARE(f.state.LastErrorCode, QString());
        // Two hits: the stale one and the re-signed one, both for the last_call path.
        QCOMPARE(provider.hits(QStringLiteral("last_call"), 0), 2);
    }

    void expiredSessionIsRenewed()
    {
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        const QString session = f.state.SessionId;
        // One expired-session answer, which forces a new session before the request is sent again.
        provider.fault(QStringLiteral("balance"), QStringLiteral("expired"), 1);
        QVERIFY(balance(f).contains(QStringLiteral("<value>25.00</value>")));
        QVERIFY(f.state.SessionId != session);
        // The renewal's AUTH-2 carried nc 1, the request sent again nc 2.
        QCOMPARE(f.state.NonceCountText, QStringLiteral("00000002"));
        const QString text = f.logText();
        QVERIFY(text.contains(QStringLiteral(":BALANCE API REQUEST UN-AUTHORIZED, SESSION-EXPIRES = TRUE\n")));
        QVERIFY(text.contains(QStringLiteral(":--------NEW SESSION CREATED. NONCE COUNT INITIALIZED.-------\n")));
        // After the renewal, the stored AUTHURLS list matches the list in state.
        QCOMPARE(f.configuration.ReadScrambledList(QStringLiteral("AUTHURLS")), f.state.AuthUrls);
    }

    void endlessChallengesEndAsABlankAnswer()
    {
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        // Given without a count, so every balance request is answered stale.
        provider.fault(QStringLiteral("balance"), QStringLiteral("stale"));
        QCOMPARE(balance(f), QString());
        // The client gives up after three attempts and returns an empty string, not "ERROR".
        QCOMPARE(provider.hits(QStringLiteral("balance"), 0), 3);
    }

    void transportFailures_data()
    {
        QTest::addColumn<QString>("apiName");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        // The same transport failure under two API names: BALANCE sets code 4444 and logs a
        // failure line, while SMSSEND sets no code and logs no line containing "failed".
        QTest::newRow("BALANCE") << QStringLiteral("BALANCE") << QStringLiteral("4444")
                                 << QStringLiteral(":Balance API failed. (4444),");
        QTest::newRow("SMSSEND") << QStringLiteral("SMSSEND") << QString() << QString();
    }
    void transportFailures()
    {
        QFETCH(QString, apiName);
        QFETCH(QString, code);
        QFETCH(QString, line);
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        f.state.BalanceUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/balance"))};
        // The log size is taken first, so only the text this request adds is checked.
        const qsizetype before = f.logText().size();
        QCOMPARE(balance(f, apiName), QStringLiteral("ERROR"));
        QCOMPARE(f.state.LastErrorCode, code);
        const QString added = f.logText().mid(before);
        if (line.isEmpty())
            QVERIFY(!added.contains(QStringLiteral("failed")));
        else
            QVERIFY(added.contains(line));
        // In both rows the added text ends with a line of 66 dashes.
        QVERIFY(added.endsWith(QString(66, QLatin1Char('-')) + QLatin1Char('\n')));
    }

    void oversizedAndSlowAnswersAreRefused()
    {
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        // An oversized answer is refused as ERROR with code 4444.
        provider.fault(QStringLiteral("balance"), QStringLiteral("huge"), 1);
        const QString huge = balance(f);
        QCOMPARE(huge, QStringLiteral("ERROR"));
        QCOMPARE(f.state.LastErrorCode, QStringLiteral("4444"));

        provider.set(QStringLiteral("slow_ms"), QStringLiteral("1500"));
        provider.fault(QStringLiteral("balance"), QStringLiteral("slow"), 1);
        // The 300 ms receive timeout is shorter than the 1500 ms delay, so the request times out.
        f.state.ReceiveTimeout = 300;
        QCOMPARE(balance(f), QStringLiteral("ERROR"));
        QVERIFY(f.logText().contains(QStringLiteral(":Balance API failed. (4444),The operation timed out\n")));
        // The provider still counts the slow request's nonce, so the next one is signed again after a stale challenge.
        f.state.ReceiveTimeout = 4000;
        // The wait lets the slow request's answer pass before the next request is sent.
        QTest::qWait(1500);
        QVERIFY(balance(f).contains(QStringLiteral("<value>")));
    }

    void refusalInsideAPageIsReturnedWhole()
    {
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        // The refusal comes inside an HTML page, which SignedApiCall returns whole;
        // ExtractErrorBody then takes out the message.
        provider.fault(QStringLiteral("balance"), QStringLiteral("err"), 1);
        const QString answer = balance(f);
        QVERIFY(answer.startsWith(QStringLiteral("<html>")));
        QCOMPARE(ApiRequester::ExtractErrorBody(answer), QStringLiteral("ERR: Service refused the request"));
    }

    // Each row sets how the first endpoint fails, the text that must be shown, and whether the
    // second endpoint must be asked.
    void balanceWalksItsEndpoints_data()
    {
        QTest::addColumn<QString>("firstFault");
        QTest::addColumn<bool>("firstDead");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("secondTried");
        // A refusal ends the walk at the first endpoint, and its code is shown.
        QTest::newRow("refusal stops the walk")
            << QStringLiteral("err") << false << QStringLiteral("Error (5016)") << false;
        QTest::newRow("transport failure, then an answer") << QString() << true << QStringLiteral("25.00") << true;
        QTest::newRow("blank, then an answer") << QStringLiteral("empty") << false << QStringLiteral("25.00") << true;
        QTest::newRow("no value, then an answer")
            << QStringLiteral("missingnode") << false << QStringLiteral("25.00") << true;
    }
    void balanceWalksItsEndpoints()
    {
        QFETCH(QString, firstFault);
        QFETCH(bool, firstDead);
        QFETCH(QString, shown);
        QFETCH(bool, secondTried);
        LocalProvider provider(2);
        ApiFixture f;
        open(f, provider);
        if (!firstFault.isEmpty())
            provider.fault(QStringLiteral("balance@%1").arg(provider.port(0)), firstFault);
        f.state.BalanceUrls = {firstDead ? LocalProvider::deadUrl(QStringLiteral("/norvel/balance"))
                                         : provider.url(0, QStringLiteral("/norvel/balance")),
                               provider.url(1, QStringLiteral("/norvel/balance"))};
        BalanceService balance(f.context, f.signedApi);
        QCOMPARE(balance.fetchBalanceText(), shown);
        // Hits on endpoint 1 show whether the walk went on.
        QCOMPARE(provider.hits(QStringLiteral("balance"), 1) > 0, secondTried);
        // The "UNABLE TO RETRIEVE BALANCE" line is logged only when the walk ends without reaching
        // the second endpoint.
        QCOMPARE(f.logText().contains(QStringLiteral("UNABLE TO RETRIEVE BALANCE")), !secondTried);
    }

    // A last-call detail that does not come shows its failure's own code in the frame's header, and stops the
    // balance timer, also when a new call has begun meanwhile.
    void lastCallDetailFailuresShowTheirCodes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<bool>("newCall");
        QTest::newRow("blank") << QStringLiteral("empty") << QStringLiteral("5039")
                               << QStringLiteral("Last Call Detail API failed. (5039), Blank Response") << false;
        QTest::newRow("refused") << QStringLiteral("err") << QStringLiteral("5036")
                                 << QStringLiteral("Last Call Detail API failed. (5036), Critical Error (") << false;
        QTest::newRow("bad XML") << QStringLiteral("badxml") << QStringLiteral("5037")
                                 << QStringLiteral("Last Call Detail API failed. (5037), Bad XML") << false;
        QTest::newRow("no balance node") << QStringLiteral("missingnode") << QStringLiteral("5038")
                                         << QStringLiteral("Last Call Detail API failed. (5038), Invalid XML") << true;
    }
    void lastCallDetailFailuresShowTheirCodes()
    {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        QFETCH(QString, logLine);
        QFETCH(bool, newCall);
        LocalProvider provider(1);
        ApiFixture f;
        open(f, provider);
        f.state.LastCallUrls = {provider.url(0, QStringLiteral("/norvel/last_call"))};
        FakeVoiceEngine engine;
        RecordingCallView view;
        CallRates rates{f.context, f.signedApi, f.provisioning};
        // The recording view is passed in both view positions, so one list records everything
        // shown.
        CallControl control{f.state, f.log, engine, rates, view, view};
        // InCall stands for a new call that has begun before the tick; only the "no balance node"
        // row sets it.
        f.state.InCall = newCall;
        provider.fault(QStringLiteral("last_call"), fault);
        // A single tick asks for the last-call detail, which meets the fault.
        control.balUpdateTick();
        QCOMPARE(f.state.LastErrorCode, code);
        // Exactly one "last call" entry is recorded, and it carries the failure's own code.
        QCOMPARE(view.calls.filter(QStringLiteral("last call")),
                 QStringList{QStringLiteral("last call error ") + code});
        QVERIFY(f.logText().contains(QLatin1Char(':') + logLine));
        QVERIFY(f.logText().contains(
            QStringLiteral(":---------------------UNABLE TO RETRIEVE LAST CALL DETAILS-------------------\n")));
        // Only a finished call clears the status line and shows the frame as after a success.
        QCOMPARE(view.calls.contains(QStringLiteral("ready")), !newCall);
    }

    void balanceWithoutEndpoints()
    {
        // No session is opened here; only the endpoint list decides the result.
        ApiFixture f;
        BalanceService balance(f.context, f.signedApi);
        f.state.BalanceUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/balance"))};
        // A dead address gives the transport code in the shown text.
        QCOMPARE(balance.fetchBalanceText(), QStringLiteral("Error (4444)"));
        f.state.BalanceUrls.clear();
        // The code is cleared, otherwise the 4444 left from the last call would appear. With no
        // endpoints the text shows whatever LastErrorCode holds, which is now empty.
        f.state.LastErrorCode.clear();
        QCOMPARE(balance.fetchBalanceText(), QStringLiteral("Error ()"));
    }

    void provisioningAppliesAndStoresTheAnswer()
    {
        LocalProvider provider(2);
        // The provision answer carries empty codecs and a connect timeout of 2500.
        provider.set(QStringLiteral("codecs"), QString());
        provider.set(QStringLiteral("connect_timeout"), QStringLiteral("2500"));
        ApiFixture f;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        // The first provision address is dead and the second works, so the call must move past a
        // transport failure.
        f.state.ProvisionUrls = {LocalProvider::deadUrl(QStringLiteral("/norvel/provision?")),
                                 provider.url(1, QStringLiteral("/norvel/provision?"))};
        QVERIFY(f.session.OpenApiSession());
        QVERIFY(f.provisioning.provisionAPIZCall());
        // The answer replaces the provision list with both provider endpoints; the dead address is
        // gone.
        QCOMPARE(f.state.ProvisionUrls, QStringList({provider.url(0, QStringLiteral("/norvel/provision?")),
                                                     provider.url(1, QStringLiteral("/norvel/provision?"))}));
        QCOMPARE(f.state.AuthUrls.size(), 2);
        QCOMPARE(f.state.EncryptionServers,
                 QStringList({QStringLiteral("127.0.0.1:45062"), QStringLiteral("127.0.0.1:45064")}));
        QCOMPARE(f.state.SipServers.first(), QStringLiteral("127.0.0.1:45060"));
        QCOMPARE(f.state.EncryptionKey, f.deployment.DefaultEncryptionKey);
        // An empty codecs value in the answer leads to "g729 g723".
        QCOMPARE(f.state.SipCodecs, QStringLiteral("g729 g723"));
        QCOMPARE(f.state.BalanceUrls, QStringList({provider.url(0, QStringLiteral("/norvel/balance")),
                                                   provider.url(1, QStringLiteral("/norvel/balance"))}));
        QCOMPARE(f.state.LastCallDelay, 2);
        QCOMPARE(f.state.ConnectTimeout, 2500);
        QVERIFY(f.state.AboutContent.contains(QStringLiteral("<h3>")));
        // The raw stored values are checked as text, next to the parsed fields in state.
        QCOMPARE(f.raw(QStringLiteral("CONNECT_TIMEOUT")), QStringLiteral("2500"));
        QCOMPARE(f.raw(QStringLiteral("RECEIVE_TIMEOUT")), QStringLiteral("4000"));
        QCOMPARE(f.configuration.ReadScrambledList(QStringLiteral("PROVISIONURLS")), f.state.ProvisionUrls);
        QCOMPARE(f.configuration.ReadScrambledList(QStringLiteral("AUTHURLS")), f.state.AuthUrls);
        QCOMPARE(ComputeUpgradePolicy(f.state), QStringLiteral("LATEST"));
    }

    // Values that are not numbers, and time-outs that no request can use (a negative one would turn the
    // deadline off, a huge one overflow it), keep the values in force.
    void unusableValuesKeepTheirOldValue_data()
    {
        // Each row's value is sent as both the connect and the receive timeout. 99 and 60001 lie
        // just outside the range the names of the rows allow.
        QTest::addColumn<QString>("timeout");
        QTest::newRow("not a number") << QStringLiteral("soon");
        QTest::newRow("negative") << QStringLiteral("-1");
        QTest::newRow("too short") << QStringLiteral("99");
        QTest::newRow("over a minute") << QStringLiteral("60001");
        QTest::newRow("largest integer") << QStringLiteral("2147483647");
    }
    void unusableValuesKeepTheirOldValue()
    {
        QFETCH(QString, timeout);
        LocalProvider provider(1);
        provider.set(QStringLiteral("connect_timeout"), timeout);
        provider.set(QStringLiteral("receive_timeout"), timeout);
        // The delay is not a number, in every row.
        provider.set(QStringLiteral("last_call_delay"), QStringLiteral("later"));
        ApiFixture f;
        // These values are in force before provisioning and must survive it.
        f.state.ConnectTimeout = 1800;
        f.state.ReceiveTimeout = 3900;
        f.state.LastCallDelay = 7;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        f.state.ProvisionUrls = {provider.url(0, QStringLiteral("/norvel/provision?"))};
        QVERIFY(f.session.OpenApiSession());
        QVERIFY(f.provisioning.provisionAPIZCall());
        QCOMPARE(f.state.ConnectTimeout, 1800);
        QCOMPARE(f.state.ReceiveTimeout, 3900);
        QCOMPARE(f.state.LastCallDelay, 7);
        // The rest of the answer is still applied: the balance addresses are filled.
        QVERIFY(!f.state.BalanceUrls.isEmpty());
    }

    void badProvisioningAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        QTest::newRow("blank") << QStringLiteral("empty") << QStringLiteral("5014")
                               << QStringLiteral("Provision API failed. (5014), Blank Response");
        QTest::newRow("refusal")
            << QStringLiteral("err") << QStringLiteral("5011")
            << QStringLiteral("Provision API failed. (5011), Critical Error (ERR: Service refused the request)");
        QTest::newRow("bad XML") << QStringLiteral("badxml") << QStringLiteral("5012")
                                 << QStringLiteral("Provision API failed. (5012),Bad XML");
        QTest::newRow("no servers") << QStringLiteral("missingnode") << QStringLiteral("5013")
                                    << QStringLiteral("Provision API failed. (5013),Invalid XML");
    }
    void badProvisioningAnswers()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, line);
        LocalProvider provider(1);
        // Given without a count, so every provision request gets this fault.
        provider.fault(QStringLiteral("provision"), kind);
        ApiFixture f;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        f.state.ProvisionUrls = {provider.url(0, QStringLiteral("/norvel/provision?"))};
        // A marker value that must stay in place, showing that a failed answer changes no servers.
        f.state.EncryptionServers = {QStringLiteral("kept:1")};
        QVERIFY(f.session.OpenApiSession());
        QVERIFY(!f.provisioning.provisionAPIZCall());
        QCOMPARE(f.state.LastErrorCode, code);
        QCOMPARE(f.state.EncryptionServers, QStringList{QStringLiteral("kept:1")});
        // Nothing from a failed answer is written to the store.
        QVERIFY(!f.store.contains(QStringLiteral("PROVISIONURLS")));
        const QString text = f.logText();
        // Each line is matched whole, from ':' to the newline; the last two rows have no space
        // after the comma.
        QVERIFY2(text.contains(QLatin1Char(':') + line + QLatin1Char('\n')), qPrintable(text));
        QVERIFY(text.contains(
            QStringLiteral(":---------------------UNABLE TO RETRIEVE VARIOUS API URLS-------------------\n")));
    }
};

QV_TEST_MAIN(TestSignedRequests)
#include "tst_signed_requests.moc"
