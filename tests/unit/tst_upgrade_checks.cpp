/*
 * Checks two things without a network: how UpgradeProgressText formats received against announced
 * byte counts, and which verdict installer_signature gives for a signature over a digest and
 * version. The progress test reads its inputs and expected text from a data table, one row per
 * case. The signature test builds one good signature, then varies a single input (key, bytes,
 * version or signature text) in each case. Every digest, signed or verified, goes through
 * digestOf.
 */
#include "core/installer_signature.h"
#include "support/test_home.h"
#include "upgrade/upgrade_progress.h"

#include <QTest>

namespace sig = installer_signature;

// The upgrade's progress text and the installer's signature, without a network.
class TestUpgradeChecks : public QObject {
    Q_OBJECT

    static sig::Digest digestOf(const QByteArray &bytes)
    {
        sig::Hasher hasher;
        // In two pieces: the hash must not depend on how the bytes arrive.
        hasher.update(bytes.constData(), static_cast<std::size_t>(bytes.size() / 2));
        // The second piece takes the remainder, so an odd size loses nothing: 21 bytes split as 10
        // then 11.
        hasher.update(bytes.constData() + bytes.size() / 2, static_cast<std::size_t>(bytes.size() - bytes.size() / 2));
        return hasher.finish();
    }

private Q_SLOTS:
    void progressText_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("text");
        // Units are powers of 1024: 3.25 × 1048576 = 3407872.
        const qint64 size = 3407872; // 3.25 MB
        QTest::newRow("nothing yet") << qint64(0) << size << QStringLiteral("0 KB Of 3.25 MB Downloaded");
        QTest::newRow("half a megabyte") << qint64(524288) << size << QStringLiteral("512 KB Of 3.25 MB Downloaded");
        // 1048575 bytes is 1023.999 KB, which rounds to 1024 KB yet stays in kilobytes, so the
        // switch to megabytes goes by the byte count and not by the rounded figure.
        QTest::newRow("one byte short of a megabyte")
            << qint64(1048575) << size << QStringLiteral("1024 KB Of 3.25 MB Downloaded");
        QTest::newRow("one megabyte") << qint64(1048576) << size << QStringLiteral("1.00 MB Of 3.25 MB Downloaded");
        // 512 bytes is exactly 0.5 KB and becomes 0, while 1536 bytes (1.5 KB) becomes 2: halves
        // go to the even neighbour.
        QTest::newRow("half a kilobyte rounds to even")
            << qint64(512) << size << QStringLiteral("0 KB Of 3.25 MB Downloaded");
        QTest::newRow("one and a half kilobytes rounds to even")
            << qint64(1536) << size << QStringLiteral("2 KB Of 3.25 MB Downloaded");
        // An announced size of zero still shows as 0.00 MB rather than being left out.
        QTest::newRow("no size announced") << qint64(2048) << qint64(0) << QStringLiteral("2 KB Of 0.00 MB Downloaded");
        QTest::newRow("all of it") << size << size << QStringLiteral("3.25 MB Of 3.25 MB Downloaded");
    }
    void progressText()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, announced);
        QFETCH(QString, text);
        QCOMPARE(UpgradeProgressText(received, announced), text);
    }

    // Only the installer's own bytes, for the version it was signed for, under the deployment's key verify.
    void signatureVerdicts()
    {
        std::string publicKey;
        std::string secretKey;
        sig::makeKeyPair(publicKey, secretKey);
        std::string otherPublic;
        std::string otherSecret;
        sig::makeKeyPair(otherPublic, otherSecret);
        const QByteArray installer("an installer's bytes");
        QByteArray tampered = installer;
        // Flipping the lowest bit of one byte makes the tampered copy differ from the original by
        // a single bit.
        tampered[3] = static_cast<char>(tampered[3] ^ 1);
        // The version string is signed together with the digest, so the same bytes offered as
        // "1.0.2" must fail below.
        const std::string signature = sig::sign(secretKey, digestOf(installer), "1.0.1");
        // An empty string is how sign reports failure, as the last check shows for a bad secret
        // key.
        QVERIFY(!signature.empty());

        const struct {
            const char *name;
            std::string key;
            QByteArray bytes;
            std::string version;
            std::string signature;
            sig::Verdict verdict;
        } cases[] = {
            {"good", publicKey, installer, "1.0.1", signature, sig::Verdict::Valid},
            {"white space around the signature", publicKey, installer, "1.0.1", "  " + signature + "\r\n",
             sig::Verdict::Valid},
            {"one byte flipped", publicKey, tampered, "1.0.1", signature, sig::Verdict::BadSignature},
            {"offered as another version", publicKey, installer, "1.0.2", signature, sig::Verdict::BadSignature},
            {"signed by another key", otherPublic, installer, "1.0.1", signature, sig::Verdict::BadSignature},
            {"another key's signature", publicKey, installer, "1.0.1",
             sig::sign(otherSecret, digestOf(installer), "1.0.1"), sig::Verdict::BadSignature},
            {"no key", "", installer, "1.0.1", signature, sig::Verdict::NoKey},
            {"a key that is not base64", "not a key!", installer, "1.0.1", signature, sig::Verdict::BadKey},
            {"a key of the wrong size", "AAAA", installer, "1.0.1", signature, sig::Verdict::BadKey},
            {"no signature", publicKey, installer, "1.0.1", "", sig::Verdict::NotSigned},
            {"an HTML page for a signature", publicKey, installer, "1.0.1", "<html>Not Found</html>",
             sig::Verdict::NotSigned},
            {"a signature cut short", publicKey, installer, "1.0.1", signature.substr(0, 40), sig::Verdict::NotSigned},
        };
        for (const auto &c : cases)
            QVERIFY2(sig::verify(c.key, digestOf(c.bytes), c.version, c.signature) == c.verdict, c.name);
        // A secret key that cannot be read yields an empty signature.
        QVERIFY(sig::sign("not a key", digestOf(installer), "1.0.1").empty());
    }
};

QV_TEST_MAIN(TestUpgradeChecks)
#include "tst_upgrade_checks.moc"
