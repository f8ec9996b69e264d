/*
 * Tests opening an API session against an ordered list of authentication addresses served by a
 * local provider. Each test fills an ApiFixture's state, mostly AuthUrls and time limits, calls
 * session.OpenApiSession() and checks its result, the fields it leaves in state and the day's log.
 * A failed address is moved behind the others, the last failure's code is kept in LastErrorCode,
 * and log lines end in ':' plus the message. Secret values of the exchange are masked in the log.
 */
#include "api/api_digest.h"
#include "support/api_fixture.h"
#include "support/local_provider.h"
#include "support/test_home.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

class TestApiSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensASessionAndRotatesPastADeadEndpoint()
    {
        LocalProvider provider(2);
        ApiFixture f;
        const QString dead = LocalProvider::deadUrl(QStringLiteral("/auth"));
        // The dead address comes first, so the session is only opened after one failure; the two
        // live addresses stay in their order.
        f.state.AuthUrls = {dead, provider.url(0, QStringLiteral("/auth")), provider.url(1, QStringLiteral("/auth"))};
        QVERIFY(f.session.OpenApiSession());
        QVERIFY(!f.state.SessionId.isEmpty());
        // After a success the failed address sits at the end, so the next session starts with a
        // live address.
        QCOMPARE(f.state.AuthUrls, QStringList({provider.url(0, QStringLiteral("/auth")),
                                                provider.url(1, QStringLiteral("/auth")), dead}));
        // One exchange has used nonce count 1, written as eight zero-padded digits; the client
        // nonce must be four zeros and four upper-case hex digits.
        QCOMPARE(f.state.NonceCount, 1);
        QCOMPARE(f.state.NonceCountText, QStringLiteral("00000001"));
        QVERIFY(QRegularExpression(QStringLiteral("^0000[0-9A-F]{4}$")).match(f.state.Cnonce).hasMatch());
        const QString text = f.logText();
        QVERIFY(text.contains(QStringLiteral("Authentication API (1) failed. (4444),")));
        // The PIN-like values of the exchange never reach the log.
        QVERIFY(text.contains(QStringLiteral("&response=****&nc=00000001&cnonce=****")));
        // The digest response must be absent from the log, not just masked at the one place
        // checked above.
        QVERIFY(!text.contains(f.state.DigestResponse));

        // The next signed request counts on.
        f.state.BalanceUrls = {provider.url(0, QStringLiteral("/norvel/balance"))};
        // The request's digest part is set for this address and path before the signed call; the
        // nonce count carries over from the session, so it becomes 2.
        f.signedApi.SetRequestHa2(f.state.BalanceUrls[0], QStringLiteral("/norvel/balance"));
        const QString answer = f.signedApi.SignedApiCall(f.state.BalanceUrls[0], QStringLiteral("BALANCE"));
        QVERIFY2(answer.contains(QStringLiteral("<value>25.00</value>")), qPrintable(answer));
        QCOMPARE(f.state.NonceCountText, QStringLiteral("00000002"));
        QCOMPARE(f.state.LastApiCode, QStringLiteral("200"));
        // The call's timestamp must lie within a minute of the clock, so it is taken when the
        // answer comes.
        QVERIFY(qAbs(f.state.LastApiTimestamp - QDateTime::currentSecsSinceEpoch()) < 60);
    }

    void everyEndpointDownFailsWith4444()
    {
        ApiFixture f;
        f.state.AuthUrls = {LocalProvider::deadUrl(QStringLiteral("/auth")),
                            LocalProvider::deadUrl(QStringLiteral("/auth"))};
        // With no live address the walk ends at the list's end and the open fails.
        QVERIFY(!f.session.OpenApiSession());
        QCOMPARE(f.state.LastErrorCode, QStringLiteral("4444"));
        // The failure line must carry detail after the code and end in five dashes and a number on
        // the same line.
        QVERIFY(QRegularExpression(QStringLiteral(":Authentication API \\(1\\) failed\\. \\(4444\\),.+-----\\d+\\n"))
                    .match(f.logText())
                    .hasMatch());
    }

    // An answer that trickles in a byte at a time cannot hold a request past its overall deadline: resolve,
    // connect, send and receive limits added up.
    void aDrippingAnswerTimesOut()
    {
        LocalProvider provider(1);
        // Each byte of the answer arrives 200 ms after the one before, well under the 1000 ms
        // receive limit set below.
        provider.set(QStringLiteral("drip_ms"), QStringLiteral("200"));
        provider.fault(QStringLiteral("auth1"), QStringLiteral("drip"));
        ApiFixture f;
        f.state.ConnectTimeout = 500;
        f.state.ReceiveTimeout = 1000;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!f.session.OpenApiSession());
        // Each piece comes well within the receive time-out; the whole answer would take 13 s.
        qInfo("the dripping answer ended after %lld ms", clock.elapsed());
        // The 6 s bound lies far under the 13 s the whole answer would take, so only an overall
        // deadline ends the request in time.
        QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(f.state.LastErrorCode, QStringLiteral("4444"));
        QVERIFY(f.logText().contains(QStringLiteral("The operation timed out")));
    }

    // A window's own event loop that opens inside the wait and outlasts the receive time-out does not turn an
    // answer that came in time into a time-out.
    void anAnswerInTimeIsNoTimeOutWhileAWindowWaits()
    {
        LocalProvider provider(1);
        // The answer is held back 300 ms, inside the 1000 ms receive limit.
        provider.set(QStringLiteral("slow_ms"), QStringLiteral("300"));
        provider.fault(QStringLiteral("auth1"), QStringLiteral("slow"), 1);
        ApiFixture f;
        f.state.ConnectTimeout = 500;
        f.state.ReceiveTimeout = 1000;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        // 50 ms into the wait a nested event loop runs for 2500 ms, longer than the receive limit,
        // while the answer arrives during it.
        QTimer::singleShot(50, [] {
            QEventLoop window;
            QTimer::singleShot(2500, &window, &QEventLoop::quit);
            window.exec();
        });
        QVERIFY(f.session.OpenApiSession());
        QVERIFY(!f.logText().contains(QStringLiteral("timed out")));
    }

    // Codes run 5001 to 5004 for the first exchange and 5006 to 5009 for the second; only a
    // refusal from the service stops the walk to the next address.
    void badAnswersOfTheExchange_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("triesTheNext");
        const auto s = [](const char *t) {
            return QString::fromLatin1(t);
        };
        QTest::newRow("AUTH-1 blank") << s("auth1") << s("empty") << s("5004")
                                      << s("Authentication API (1) failed. (5004), Blank Response") << true;
        QTest::newRow("AUTH-1 refusal")
            << s("auth1") << s("err") << s("5001")
            << s("Authentication API (1) failed. (5001), Critical Error (ERR: Service refused the request)") << false;
        QTest::newRow("AUTH-1 bad XML") << s("auth1") << s("badxml") << s("5002")
                                        << s("Authentication API (1) failed. (5002),Bad XML") << true;
        QTest::newRow("AUTH-1 no nonce") << s("auth1") << s("missingnode") << s("5003")
                                         << s("Authentication API (1) failed. (5003),Invalid XML") << true;
        QTest::newRow("AUTH-2 blank") << s("auth2") << s("empty") << s("5009")
                                      << s("Authentication API (2) failed. (5009), Blank Response") << true;
        QTest::newRow("AUTH-2 refusal")
            << s("auth2") << s("err") << s("5006")
            << s("Authentication API (2) failed. (5006), Critical Error (ERR: Service refused the request)") << false;
        QTest::newRow("AUTH-2 bad XML") << s("auth2") << s("badxml") << s("5007")
                                        << s("Authentication API (2) failed. (5007),Bad XML") << true;
        QTest::newRow("AUTH-2 no session") << s("auth2") << s("missingnode") << s("5008")
                                           << s("Authentication API (2) failed. (5008),Invalid XML") << true;
    }
    void badAnswersOfTheExchange()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, line);
        QFETCH(bool, triesTheNext);
        LocalProvider provider(2);
        // Only the first endpoint misbehaves; the second answers well.
        provider.fault(endpoint + QLatin1Char('@') + QString::number(provider.port(0)), kind);
        ApiFixture f;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth")), provider.url(1, QStringLiteral("/auth"))};
        // The open succeeds exactly when the bad answer lets the walk go on to the healthy second
        // address.
        QCOMPARE(f.session.OpenApiSession(), triesTheNext);
        QVERIFY2(f.logText().contains(QLatin1Char(':') + line + QLatin1Char('\n')), qPrintable(f.logText()));
        if (triesTheNext) {
            // The second address has been moved to the front.
            QCOMPARE(f.state.AuthUrls.first(), provider.url(1, QStringLiteral("/auth")));
        } else {
            QCOMPARE(f.state.LastErrorCode, code);
            // After a refusal the second instance never sees a request for that endpoint.
            QCOMPARE(provider.hits(endpoint, 1), 0);
        }
    }

    void realmMissingMeansAnEmptyRealm()
    {
        LocalProvider provider(1);
        // The value "-" makes the provider leave the realm out of its answer.
        provider.set(QStringLiteral("realm"), QStringLiteral("-"));
        ApiFixture f;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(f.session.OpenApiSession());
        // The expected text has nothing between its two colons, where an empty realm goes.
        QCOMPARE(f.state.Ha1, ApiDigest(QStringLiteral("dirovavorezur::") + f.deployment.ApiPassword));
    }

    // The requests carry the PIN: a plain HTTP address is never asked, the next one is.
    void aPlainHttpAddressIsRefused()
    {
        LocalProvider provider(1);
        ApiFixture f;
        QString plain = provider.url(0, QStringLiteral("/auth"));
        // Only the scheme changes; the second entry is the same address over https.
        plain.replace(QStringLiteral("https:"), QStringLiteral("http:"));
        f.state.AuthUrls = {plain, provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(f.session.OpenApiSession());
        // The plain address is refused before any request and logged as a 4444 failure naming its
        // scheme; the walk then goes on.
        QVERIFY(f.logText().contains(QStringLiteral(
            "Authentication API (1) failed. (4444),Address refused: the service is reached over https only (http)")));
    }

    void certificateForAnotherHostIsATransportFailure()
    {
        // The provider presents a certificate for another host name.
        LocalProvider provider(1, QStringLiteral("wrong-host"));
        ApiFixture f;
        f.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(!f.session.OpenApiSession());
        QCOMPARE(f.state.LastErrorCode, QStringLiteral("4444"));
        // The handshake fails before any request, so auth1 records no hit.
        QCOMPARE(provider.hits(QStringLiteral("auth1"), 0), 0);
    }

    void olderDigestVariant()
    {
        // The provider checks digests the older way.
        LocalProvider provider(1, QStringLiteral("server"), {QStringLiteral("--digest"), QStringLiteral("legacy")});
        ApiFixture plain;
        plain.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        // A 32-digit nonce puts the response's message in the range where the variants differ.
        QVERIFY(!plain.session.OpenApiSession());
        // 5006 is the second exchange's refusal: the provider rejects the default variant's
        // response.
        QCOMPARE(plain.state.LastErrorCode, QStringLiteral("5006"));

        ApiFixture legacy;
        // The deployment's DigestVariant selects the older way, so the same provider accepts the
        // session.
        legacy.deployment.DigestVariant = QStringLiteral("legacy");
        legacy.state.AuthUrls = {provider.url(0, QStringLiteral("/auth"))};
        QVERIFY(legacy.session.OpenApiSession());
    }
};

QV_TEST_MAIN(TestApiSession)
#include "tst_api_session.moc"
