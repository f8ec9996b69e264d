/*
 * Unit tests of the API layer's helpers, most of them driven by data tables. They cover the
 * call-history CSV export and money amounts, the digest function (with RFC 1321's MD5 test suite,
 * a legacy final-block rule and RFC 2617's example response), hex counters and random ranges, and
 * rotation of endpoint lists. They also cover the order of provisioned encryption servers, error
 * bodies and XML answers, the upgrade policy, the provisioning refresh, the request HA2, and the
 * layout of each request's URL. ApiFixture supplies the state, settings store, provisioning and
 * signed API that the later tests use.
 */
#include "api/api_digest.h"
#include "api/api_request.h"
#include "api/endpoint_lists.h"
#include "api/provisioning.h"
#include "api/xml_answer.h"
#include "core/activity_log.h"
#include "core/process_state.h"
#include "services/history_export.h"
#include "services/money_amount.h"
#include "support/api_fixture.h"
#include "support/test_home.h"

class TestApiUnits : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The provider's texts stay text in a spreadsheet: separators and quotes are quoted, and a cell that would
    // start a formula is marked as text; amounts that are numbers stay numbers.
    void historyCsvKeepsCellsAsText()
    {
        // Input rows are in the provider's order: date, time, duration, number, country, cost.
        // Output columns move duration after country. A date in MM/DD/YYYY becomes YYYY-MM-DD, and
        // one that does not parse is passed on as it is.
        const QList<QStringList> rows{
            {QStringLiteral("12/31/2025"), QStringLiteral("23:59:59"), QStringLiteral("00:00:05"),
             QStringLiteral("44207946001"), QStringLiteral("Korea, Republic of"), QStringLiteral("0.0125")},
            {QStringLiteral("01/01/2026"), QStringLiteral("00:00:00"), QStringLiteral("NA"), QStringLiteral("-1"),
             QStringLiteral("=HYPERLINK(\"http://x.invalid\")"), QStringLiteral("@SUM(1)")},
            {QStringLiteral("not a date"), QString(), QStringLiteral("00:01:00"), QStringLiteral("9000"),
             QStringLiteral("Echo \"Test\"\nline"), QStringLiteral("1")}};
        // Fields holding a comma, a quote or a newline are quoted, with inner quotes doubled. A
        // cell starting with "-", "=" or "@" gets a leading apostrophe, and the header and each
        // record end in CRLF.
        QCOMPARE(HistoryCsv(rows),
                 QStringLiteral("Date,Time,Number,Country,Duration,Cost\r\n"
                                "2025-12-31,23:59:59,44207946001,\"Korea, Republic of\",00:00:05,0.0125\r\n"
                                "2026-01-01,00:00:00,'-1,\"'=HYPERLINK(\"\"http://x.invalid\"\")\",NA,'@SUM(1)\r\n"
                                "not a date,,9000,\"Echo \"\"Test\"\"\nline\",00:01:00,1\r\n"));
        // Amounts are held in millionths: 0.0125 is 12500, and 4000000 prints as 4.00. Trailing
        // zeros are dropped down to two decimals, and negative text gives no value.
        QCOMPARE(MoneyText(*MoneyMicros(QStringLiteral("0.78"))), QStringLiteral("0.78"));
        QCOMPARE(MoneyText(12500), QStringLiteral("0.0125"));
        QCOMPARE(MoneyText(4000000), QStringLiteral("4.00"));
        QVERIFY(!MoneyMicros(QStringLiteral("-1")));
    }

    // A provider's text in the country cell: every field a spreadsheet may split out of it, on commas or on
    // semicolons, is text, and a cell holding either separator is quoted.
    void historyCsvGuardsEveryFieldASpreadsheetMaySplitOut_data()
    {
        // A leading "=", "+", "-", "@" or tab gets an apostrophe. A leading CR also forces
        // quoting. A sign that follows a comma or a semicolon is marked too, because a spreadsheet
        // splitting on that separator starts a field there. A hyphen inside a word is left alone.
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("cell");
        QTest::newRow("equals") << QStringLiteral("=1") << QStringLiteral("'=1");
        QTest::newRow("plus") << QStringLiteral("+1") << QStringLiteral("'+1");
        QTest::newRow("minus") << QStringLiteral("-1") << QStringLiteral("'-1");
        QTest::newRow("at") << QStringLiteral("@x") << QStringLiteral("'@x");
        QTest::newRow("leading tab") << QStringLiteral("\t=1") << QStringLiteral("'\t=1");
        QTest::newRow("leading CR") << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
        QTest::newRow("after a semicolon")
            << QStringLiteral("x;=HYPERLINK(1)") << QStringLiteral("\"x;'=HYPERLINK(1)\"");
        QTest::newRow("after a comma") << QStringLiteral("x,=1") << QStringLiteral("\"x,'=1\"");
        QTest::newRow("semicolon alone") << QStringLiteral("a;b") << QStringLiteral("\"a;b\"");
        QTest::newRow("inner sign stays") << QStringLiteral("Guinea-Bissau") << QStringLiteral("Guinea-Bissau");
    }
    void historyCsvGuardsEveryFieldASpreadsheetMaySplitOut()
    {
        QFETCH(QString, country);
        QFETCH(QString, cell);
        const QString csv =
            HistoryCsv({{QStringLiteral("01/02/2026"), QStringLiteral("10:00:00"), QStringLiteral("00:00:05"),
                         QStringLiteral("9000"), country, QStringLiteral("0.05")}});
        // Section 1 onward drops the header line, leaving only the single record.
        QCOMPARE(csv.section(QStringLiteral("\r\n"), 1, -1),
                 QStringLiteral("2026-01-02,10:00:00,9000,") + cell + QStringLiteral(",00:00:05,0.05\r\n"));
    }

    void rfc1321TestSuite_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("digest");
        const auto row = [](const char *message, const char *digest) {
            QTest::newRow(message) << QString::fromLatin1(message) << QString::fromLatin1(digest);
        };
        row("", "d41d8cd98f00b204e9800998ecf8427e");
        row("a", "0cc175b9c0f1b6a831c399e269772661");
        row("abc", "900150983cd24fb0d6963f7d28e17f72");
        row("message digest", "f96b697d7cb7938d525a2f31aaf161d0");
        row("abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b");
        row("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d16d604df7ca152656fd5eb070dd5976");
        row("12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a");
    }
    void rfc1321TestSuite()
    {
        QFETCH(QString, message);
        QFETCH(QString, digest);
        QCOMPARE(ApiDigest(message), digest);
        // Below 56 bytes in the last block, the older final-block rule is the RFC's.
        if (message.size() % 64 < 56)
            QCOMPARE(ApiDigest(message, true), digest);
    }

    void legacyFinalBlock_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("legacy");
        // These rows leave 56 bytes or more in the last block, which is where the legacy rule is
        // given digests of its own to match.
        QTest::newRow("120 bytes: 56 in the last block")
            << QString(120, QLatin1Char('x')) << QStringLiteral("6281fca65aef78d19004639f65cb5a6b");
        QTest::newRow("127 bytes: bit count over the block's end")
            << QString(127, QLatin1Char('y')) << QStringLiteral("f2029f8f17fccd50643ca50fb34a7bc4");
        QTest::newRow("56 bytes, one block: as the RFC")
            << QString(56, QLatin1Char('z')) << QStringLiteral("fa2cae340242b29bd7ded21c7bc11da1");
    }
    void legacyFinalBlock()
    {
        QFETCH(QString, message);
        QFETCH(QString, legacy);
        QCOMPARE(ApiDigest(message, true), legacy);
    }

    // RFC 2617, section 3.5: the response of the example exchange.
    void rfc2617Response()
    {
        // HA1 digests user:realm:password and HA2 digests method:uri. The response digests HA1,
        // then the nonce, nonce count, cnonce and qop, then HA2, all joined by colons.
        const QString ha1 = ApiDigest(QStringLiteral("Mufasa:testrealm@host.com:Circle Of Life"));
        const QString ha2 = ApiDigest(QStringLiteral("GET:/dir/index.html"));
        QCOMPARE(ApiDigest(ha1 + QStringLiteral(":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:") + ha2),
                 QStringLiteral("6629fae49393a05397450978507c4ef1"));
    }

    void counterTexts()
    {
        // Eight uppercase hex digits, zero-padded. -1 shows as all F's because the value is taken
        // as its 32-bit pattern.
        QCOMPARE(FormatHex8(1), QStringLiteral("00000001"));
        QCOMPARE(FormatHex8(5000), QStringLiteral("00001388"));
        QCOMPARE(FormatHex8(20000), QStringLiteral("00004E20"));
        QCOMPARE(FormatHex8(-1), QStringLiteral("FFFFFFFF"));
        QSet<int> seen;
        for (int i = 0; i < 2000; ++i) {
            // Both ends of the range can be drawn.
            const int value = RandomInRange(5000, 20000);
            QVERIFY(value >= 5000 && value <= 20000);
            seen.insert(value);
        }
        // A generator reseeded from the clock at every call would repeat itself within a tick.
        QVERIFY(seen.size() > 1500);
    }

    void arrangeUrlList_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("answered");
        QTest::addColumn<QStringList>("arranged");
        const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"),
                      x = QStringLiteral("x");
        // The list is rotated so that the answering URL comes first, keeping the cyclic order:
        // with c answering, a,b,c becomes c,a,b.
        QTest::newRow("last answers") << QStringList{a, b, c} << c << QStringList{c, a, b};
        QTest::newRow("middle answers") << QStringList{a, b, c} << b << QStringList{b, c, a};
        QTest::newRow("first answers") << QStringList{a, b, c} << a << QStringList{a, b, c};
        // The rotation starts at the last match, so a,b,a with a answering becomes a,a,b.
        QTest::newRow("duplicate: the last counts") << QStringList{a, b, a} << a << QStringList{a, a, b};
        QTest::newRow("one entry") << QStringList{a} << a << QStringList{a};
        // An answer not in the list takes the place of the first entry.
        QTest::newRow("not in the list") << QStringList{a, b, c} << x << QStringList{x, b, c};
    }
    void arrangeUrlList()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, answered);
        QFETCH(QStringList, arranged);
        ProcessState state;
        QString debug = QStringLiteral("0");
        QTemporaryDir dir;
        ActivityLog log(dir.path(), debug);
        state.CallHistoryUrls = list;
        // "CDR" names the call-history list.
        ArrangeUrlList(state, log, QStringLiteral("CDR"), answered);
        QCOMPARE(state.CallHistoryUrls, arranged);
        // Unnamed lists never rotate.
        state.BalanceUrls = list;
        ArrangeUrlList(state, log, QStringLiteral("BALANCE"), answered);
        QCOMPARE(state.BalanceUrls, list);
    }

    // The encryption server the line test found best comes first when provisioned, in the list's cyclic order;
    // one the provider no longer lists changes nothing.
    void preferredEncryptionServerComesFirst_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("servers");
        // The provider's order is a, b, c, so preferring b rotates it to b, c, a.
        QTest::newRow("listed") << QStringLiteral("b.example:5062")
                                << QStringList{QStringLiteral("b.example:5062"), QStringLiteral("c.example:5062"),
                                               QStringLiteral("a.example:5062")};
        QTest::newRow("no longer listed")
            << QStringLiteral("d.example:5062")
            << QStringList{QStringLiteral("a.example:5062"), QStringLiteral("b.example:5062"),
                           QStringLiteral("c.example:5062")};
        QTest::newRow("none") << QString()
                              << QStringList{QStringLiteral("a.example:5062"), QStringLiteral("b.example:5062"),
                                             QStringLiteral("c.example:5062")};
    }
    void preferredEncryptionServerComesFirst()
    {
        QFETCH(QString, preferred);
        QFETCH(QStringList, servers);
        ApiFixture f;
        if (!preferred.isEmpty())
            f.store.WriteSetting(QStringLiteral("PREFERRED_ENCRYPTION_SERVER"), preferred);
        f.provisioning.apply(XmlAnswer(QStringLiteral("<r><encryption><server>sip:a.example:5062</server>"
                                                      "<server>sip:b.example:5062</server><server>c.example:5062"
                                                      "</server></encryption></r>")));
        // The "sip:" prefix is stripped, and an entry without the prefix is taken as it is.
        // ProvisionedEncryptionServers keeps the provider's order, whatever the preference.
        QCOMPARE(f.state.EncryptionServers, servers);
        QCOMPARE(f.state.ProvisionedEncryptionServers,
                 QStringList({QStringLiteral("a.example:5062"), QStringLiteral("b.example:5062"),
                              QStringLiteral("c.example:5062")}));
    }

    void extractErrorBody_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        // The body markers are found in either case, and the text between them is returned.
        // Without an end marker the whole text comes back.
        QTest::newRow("capital markers") << QStringLiteral("<HTML><BODY>ERR: No Way</BODY></HTML>")
                                         << QStringLiteral("ERR: No Way");
        QTest::newRow("no end marker") << QStringLiteral("<body>ERR: x") << QStringLiteral("<body>ERR: x");
        QTest::newRow("plain text") << QStringLiteral("ERR: plain") << QStringLiteral("ERR: plain");
    }
    void extractErrorBody()
    {
        QFETCH(QString, text);
        QFETCH(QString, body);
        QCOMPARE(ApiRequester::ExtractErrorBody(text), body);
    }

    void xmlAnswerFindsNodesAnywhere()
    {
        const XmlAnswer xml(QStringLiteral("<r><a><b>1</b></a><x><a><b>2</b></a></x><c><![CDATA[<p>hi</p>]]></c></r>"));
        QVERIFY(xml.isWellFormed());
        // "//a/b" matches at any depth. text returns the first match and texts returns all of them
        // in document order, and CDATA content comes back raw.
        QCOMPARE(xml.text("//a/b"), QStringLiteral("1"));
        QCOMPARE(xml.texts("//a/b"), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(xml.text("//c"), QStringLiteral("<p>hi</p>"));
        QVERIFY(!xml.has("//missing"));
        // A path that cannot be parsed gives false rather than an error.
        QVERIFY(!xml.has("//[bad path"));
        const XmlAnswer broken(QStringLiteral("<r><a></r>"));
        QVERIFY(!broken.isWellFormed());
        // A document that is not well formed answers no query.
        QVERIFY(!broken.has("//a"));
        QVERIFY(!XmlAnswer(QStringLiteral("ERR: refused")).isWellFormed());
    }

    // 100,000 nested elements fit under the size cap; they are bad XML, not a crash in the path selection.
    void deeplyNestedAnswersAreBadXml()
    {
        const auto nested = [](int depth) {
            return QStringLiteral("<a>").repeated(depth) + QStringLiteral("<key>k</key>") +
                   QStringLiteral("</a>").repeated(depth);
        };
        const XmlAnswer deep(nested(100000));
        QVERIFY(!deep.isWellFormed());
        QVERIFY(!deep.has("//key"));
        // The accepted nesting depth lies between 200 and 100,000.
        const XmlAnswer usual(nested(200));
        QVERIFY(usual.isWellFormed());
        QCOMPARE(usual.text("//key"), QStringLiteral("k"));
    }

    void upgradePolicy_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<QString>("policy");
        const auto s = [](const char *t) {
            return QString::fromLatin1(t);
        };
        // MANDATORY only when the current version is below the minimum and a newer one exists. It
        // is OPTIONAL when a newer one exists otherwise, and LATEST when they are equal.
        QTest::newRow("below minimum, newer exists") << s("1.0.5") << s("1.0.7") << s("1.0.6") << s("MANDATORY");
        QTest::newRow("at minimum, newer exists") << s("1.0.5") << s("1.0.7") << s("1.0.5") << s("OPTIONAL");
        QTest::newRow("up to date") << s("1.0.5") << s("1.0.5") << s("1.0.5") << s("LATEST");
        // A current version above the latest, or a part that is not a number, gives ERROR.
        QTest::newRow("newer than the latest") << s("1.0.5") << s("1.0.4") << s("1.0.0") << s("ERROR");
        QTest::newRow("two-part version") << s("1.0.5") << s("1.1") << s("1.0.6") << s("LATEST");
        // Parts are compared from the major number down, so 2.0.0 is newer than 1.9.9.
        QTest::newRow("major decides first") << s("1.9.9") << s("2.0.0") << s("1.0.0") << s("OPTIONAL");
        // With nothing newer to install, the minimum does not matter and the answer is LATEST.
        QTest::newRow("below minimum, none newer") << s("1.0.5") << s("1.0.5") << s("1.0.6") << s("LATEST");
        QTest::newRow("not a number") << s("1.0.5") << s("1.x.7") << s("1.0.0") << s("ERROR");
    }
    void upgradePolicy()
    {
        QFETCH(QString, current);
        QFETCH(QString, latest);
        QFETCH(QString, minimum);
        QFETCH(QString, policy);
        ProcessState state;
        state.AppVersion = current;
        state.LatestVersion = latest;
        state.MinimumVersion = minimum;
        QCOMPARE(ComputeUpgradePolicy(state), policy);
    }

    void refreshWhenDue_data()
    {
        QTest::addColumn<int>("provisioned");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("runs");
        // The refresh runs only when last minus provisioned is more than the refresh interval:
        // 4601 - 1000 = 3601 runs, but 4600 - 1000 = 3600 does not.
        QTest::newRow("past the interval") << 1000 << QStringLiteral("3600") << 4601 << true;
        QTest::newRow("exactly at it") << 1000 << QStringLiteral("3600") << 4600 << false;
        // A zero timestamp on either side, or an interval that is not a number, stops the refresh.
        QTest::newRow("no answer timestamp") << 1000 << QStringLiteral("3600") << 0 << false;
        QTest::newRow("never provisioned") << 0 << QStringLiteral("3600") << 9999 << false;
        QTest::newRow("refresh not a number") << 1000 << QStringLiteral("soon") << 99999 << false;
    }
    void refreshWhenDue()
    {
        QFETCH(int, provisioned);
        QFETCH(QString, refresh);
        QFETCH(int, last);
        QFETCH(bool, runs);
        // Without a session provisioning returns at once, so only the timestamp shows whether it ran.
        ApiFixture f;
        f.state.ProvisionTimestamp = provisioned;
        f.state.ProvisionRefresh = refresh;
        f.state.LastApiTimestamp = last;
        f.provisioning.RefreshProvisionIfDue();
        // A refresh that ran sets ProvisionTimestamp to the last answer's timestamp.
        QCOMPARE(f.state.ProvisionTimestamp, runs ? last : provisioned);
    }

    void requestHa2FromThePath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path");
        QTest::newRow("path with query mark")
            << QStringLiteral("https://h.example/norvel/balance?") << QStringLiteral("/norvel/balance");
        QTest::newRow("no query mark: default")
            << QStringLiteral("https://h.example/norvel/x") << QStringLiteral("/default");
        QTest::newRow("port and query") << QStringLiteral("https://localhost:18443/norvel/provision?")
                                        << QStringLiteral("/norvel/provision");
    }
    void requestHa2FromThePath()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        ApiFixture f;
        f.signedApi.SetRequestHa2(url, QStringLiteral("/default"));
        // HA2 digests "GET:" and the URL's path before the '?'. The host and port are dropped, and
        // a URL without '?' takes the given default path.
        QCOMPARE(f.state.Ha2, ApiDigest(QStringLiteral("GET:") + path));
    }

    void requestLayouts()
    {
        ApiFixture f;
        f.state.SessionId = QStringLiteral("S");
        f.state.DigestResponse = QStringLiteral("R");
        f.state.NonceCountText = QStringLiteral("00000002");
        f.state.Cnonce = QStringLiteral("00001388");
        // These signing parameters come last on each request, after the request's own parameters.
        const QString signing = QStringLiteral("session_id=S&response=R&nc=00000002&cnonce=00001388");
        // PROVISION puts version, platform, OS and brand before the signing. A base without '?'
        // gets one added.
        QCOMPARE(
            f.signedApi.requestUrl(QStringLiteral("u?"), QStringLiteral("PROVISION")),
            QStringLiteral("u?version=1.0.0&platform_id=winpc&os_name=windows&os_version=linux.6.1.0&brand=quorvane&") +
                signing);
        // A provisioning mode, when set, follows the signing as &mode=.
        f.state.ProvisionMode = QStringLiteral("beta");
        QVERIFY(f.signedApi.requestUrl(QStringLiteral("u?"), QStringLiteral("PROVISION"))
                    .endsWith(signing + QStringLiteral("&mode=beta")));
        QCOMPARE(f.signedApi.requestUrl(QStringLiteral("u"), QStringLiteral("BALANCE")),
                 QStringLiteral("u?account=1001&pin=1234&") + signing);
        // CDR pages the history 15 calls at a time, starting from HistoryOffset.
        f.state.HistoryOffset = 30;
        QVERIFY(f.signedApi.requestUrl(QStringLiteral("u"), QStringLiteral("CDR"))
                    .endsWith(QStringLiteral("&count=15&offset=30")));
        // What the user typed cannot add parameters of its own.
        f.state.DialledNumber = QStringLiteral(" 44 20&pin=0 ");
        // The dialled number is trimmed and percent-encoded, so its '&' and '=' stay inside the
        // destination value.
        QVERIFY(f.signedApi.requestUrl(QStringLiteral("u"), QStringLiteral("DESTRATE"))
                    .endsWith(QStringLiteral("&destination=44%2020%26pin%3D0")));
        f.state.SmsDestination = QStringLiteral("447700900123");
        f.state.SmsText = QStringLiteral("Hi & bye");
        QVERIFY(f.signedApi.requestUrl(QStringLiteral("u"), QStringLiteral("SMSSEND"))
                    .endsWith(QStringLiteral("&from=441632960961&destination=447700900123&message=Hi%20%26%20bye")));
        // GETCOUNTRIES adds nothing but the signing.
        QCOMPARE(f.signedApi.requestUrl(QStringLiteral("u"), QStringLiteral("GETCOUNTRIES")),
                 QStringLiteral("u?") + signing);
    }
};

QV_TEST_MAIN(TestApiUnits)
#include "tst_api_units.moc"
