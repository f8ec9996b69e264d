/*
 * Checks, from tables of inputs and expected outputs, the percent-encoding of query text and the
 * masking of secret values in URLs and server answers written to the log.
 */
#include "core/log_masking.h"
#include "core/url_encode.h"
#include "support/test_home.h"

class TestTextHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void urlEncodeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("letters and digits") << QStringLiteral("Abc09z") << QStringLiteral("Abc09z");
        // Only ASCII letters and digits pass through unchanged; every other character, the full
        // stop too, becomes % followed by two upper-case hex digits.
        QTest::newRow("space and full stop") << QStringLiteral("a b.") << QStringLiteral("a%20b%2E");
        QTest::newRow("query characters") << QStringLiteral("&=?+%#") << QStringLiteral("%26%3D%3F%2B%25%23");
        QTest::newRow("control character") << QStringLiteral("\n") << QStringLiteral("%0A");
        // Non-ASCII characters are encoded byte by byte in their UTF-8 form: é is two bytes and €
        // is three.
        QTest::newRow("non-ASCII as UTF-8") << QStringLiteral("é€") << QStringLiteral("%C3%A9%E2%82%AC");
        QTest::newRow("empty") << QString() << QString();
    }
    void urlEncodeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(UrlEncodeText(text), encoded);
    }

    void masksSecretsInLoggedUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("masked");
        // The values of pin, response, cnonce, newpassword, activationcode, session_id and coupon
        // become ****, up to the next & or the end; other parameters keep their values.
        QTest::newRow("pin") << QStringLiteral("https://h/auth?user=bob&pin=1234&x=1")
                             << QStringLiteral("https://h/auth?user=bob&pin=****&x=1");
        QTest::newRow("response and cnonce")
            << QStringLiteral("https://h/norvel/balance?response=abcdef&cnonce=0a1b&nc=00000001")
            << QStringLiteral("https://h/norvel/balance?response=****&cnonce=****&nc=00000001");
        // An encoded value such as a%26b is masked whole, because its & is still encoded and does
        // not end the value.
        QTest::newRow("new password and activation code")
            << QStringLiteral("https://h/r?newpassword=a%26b&email=x&activationcode=123456")
            << QStringLiteral("https://h/r?newpassword=****&email=x&activationcode=****");
        QTest::newRow("coupon and session")
            << QStringLiteral("https://h/norvel/recharge?user=1001&session_id=s3ss&response=ab&coupon=98765&nc=1")
            << QStringLiteral("https://h/norvel/recharge?user=1001&session_id=****&response=****&coupon=****&nc=1");
        QTest::newRow("upper case name, last value")
            << QStringLiteral("https://h/a?PIN=99") << QStringLiteral("https://h/a?PIN=****");
        // Only whole names match: spin and pinned contain pin but keep their values.
        QTest::newRow("similar names stay")
            << QStringLiteral("https://h/a?spin=1&pinned=2") << QStringLiteral("https://h/a?spin=1&pinned=2");
    }
    void masksSecretsInLoggedUrls()
    {
        QFETCH(QString, url);
        QFETCH(QString, masked);
        QCOMPARE(MaskSecretsInUrl(url), masked);
    }

    // Logged answers keep everything but the provisioned encryption key and the session id.
    void masksSecretsInLoggedAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("masked");
        // Only the text between the opening and closing tags is replaced; the tags themselves and
        // the sibling elements stay as they were.
        QTest::newRow("encryption key")
            << QStringLiteral("<encryption><server>sip:1.2.3.4</server><key>5829301746381920</key></encryption>")
            << QStringLiteral("<encryption><server>sip:1.2.3.4</server><key>****</key></encryption>");
        QTest::newRow("session id") << QStringLiteral("<authenticate><session_id>ab12</session_id></authenticate>")
                                    << QStringLiteral("<authenticate><session_id>****</session_id></authenticate>");
        // Tag names match in any letter case, attributes on the opening tag are kept, and a
        // closing tag may have white space before its >.
        QTest::newRow("any letter case, attributes, white space")
            << QStringLiteral("<KEY type=\"x\">s3cret</KEY ><Session_Id>id</Session_Id>")
            << QStringLiteral("<KEY type=\"x\">****</KEY ><Session_Id>****</Session_Id>");
        // The element name must match whole: keyboard begins with key but is left alone.
        QTest::newRow("other nodes stay")
            << QStringLiteral("<keyboard>1</keyboard><nonce>n</nonce><balance>2</balance>")
            << QStringLiteral("<keyboard>1</keyboard><nonce>n</nonce><balance>2</balance>");
    }
    void masksSecretsInLoggedAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, masked);
        QCOMPARE(MaskSecretsInAnswer(answer), masked);
    }
};

QV_TEST_MAIN(TestTextHelpers)
#include "tst_text_helpers.moc"
