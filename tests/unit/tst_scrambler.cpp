/*
 * Checks the Scrambler's fast Scramble and Unscramble against a slow reference, using the
 * alphabets and key from the deployed configuration. referenceScramble first turns both alphabets
 * a number of times set by the key, then maps each character between them by index and turns them
 * again. Because of that, the same letter maps differently at each position. The slots test the
 * form of the deployed alphabets and key, random round trips, and empty or pass-through text. They
 * also cover alphabet pairs that isValid rejects, which make both directions return empty text.
 */
#include "core/deployment_config.h"
#include "core/scrambler.h"
#include "support/test_home.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {

// The scrambler exactly as described: turn the alphabets once per (position x code) of the key, then map
// each character and turn both by one. Slow, but it is the definition the fast version must match.
QString referenceScramble(QString a, QString b, const QString &key, const QString &text, bool forward)
{
    // Moves the first character to the end ("abc" becomes "bca"); turnRight moves the last to the
    // front ("abc" becomes "cab").
    const auto turnLeft = [](QString &s) {
        s = s.mid(1) + s.left(1);
    };
    const auto turnRight = [](QString &s) {
        s = s.right(1) + s.left(s.size() - 1);
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        // Turns before the first character: key "AB" gives 1*65 + 2*66 = 197 turns of each
        // alphabet.
        for (int n = 0; n < (i + 1) * key.at(i).unicode(); ++n) {
            turnLeft(a);
            turnRight(b);
        }
    }
    QString out;
    for (const QChar ch : text) {
        // Forward finds the character in a and emits b's character at that index, backward the
        // reverse; a character absent from the source alphabet (index -1) passes through
        // unchanged.
        const qsizetype p = (forward ? a : b).indexOf(ch);
        out += p < 0 ? ch : (forward ? b : a).at(p);
        // Both alphabets turn after every character, mapped or passed through, so later
        // characters' mapping does not depend on which earlier ones were in the alphabet.
        turnLeft(a);
        turnRight(b);
    }
    return out;
}

DeploymentConfig deployment()
{
    return DeploymentConfig::loadFromFile(qEnvironmentVariable("QUORVANE_DEPLOY_DIR") +
                                          QStringLiteral("/Quorvane/Quorvane.conf"));
}

} // namespace

class TestScrambler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deployedAlphabetsHaveTheRequiredForm()
    {
        const DeploymentConfig config = deployment();
        // With the 26 capitals, 26 small letters and 10 digits counted below, 21 characters
        // remain; space and colon must not be among them.
        QCOMPARE(config.AlphabetA.size(), 83);
        QVERIFY(config.AlphabetA != config.AlphabetB);
        QVERIFY(Scrambler(config.AlphabetA, config.AlphabetB).isValid());
        const auto count = [&config](auto predicate) {
            return std::count_if(config.AlphabetA.begin(), config.AlphabetA.end(), predicate);
        };
        QCOMPARE(count([](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }), 26);
        QCOMPARE(count([](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); }), 26);
        QCOMPARE(count([](QChar c) { return c.isDigit(); }), 10);
        QVERIFY(!config.AlphabetA.contains(QLatin1Char(' ')) && !config.AlphabetA.contains(QLatin1Char(':')));
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z]{6}[0-9]{8}$")).match(config.ScramblerKey).hasMatch());
    }

    void matchesTheDefinitionAndRoundTrips()
    {
        const DeploymentConfig config = deployment();
        const Scrambler scrambler(config.AlphabetA, config.AlphabetB);
        // The fixed seed makes every run draw the same 200 texts and keys.
        QRandomGenerator random(42);
        // Adds characters outside the alphabet, including a non-ASCII one, so pass-through and
        // mapped characters mix.
        const QString pool = config.AlphabetA + QStringLiteral(" :,\"=\\#;é");
        for (int round = 0; round < 200; ++round) {
            QString text;
            // Upper bound is exclusive, so lengths run 0 to 39 and include empty text.
            const int length = random.bounded(0, 40);
            for (int i = 0; i < length; ++i)
                text += pool.at(random.bounded(pool.size()));
            // Every third round uses the deployed key, the others keys such as "AB1", so the turn
            // count varies.
            const QString key = round % 3 == 0 ? config.ScramblerKey : QStringLiteral("AB%1").arg(round);
            const QString scrambled = scrambler.Scramble(text, key);
            QCOMPARE(scrambled, referenceScramble(config.AlphabetA, config.AlphabetB, key, text, true));
            QCOMPARE(scrambled.size(), text.size());
            QCOMPARE(scrambler.Unscramble(scrambled, key), text);
            // Unscramble on plain text must equal the reference run backward, checking it apart
            // from Scramble.
            QCOMPARE(scrambler.Unscramble(text, key),
                     referenceScramble(config.AlphabetA, config.AlphabetB, key, text, false));
        }
    }

    void edgeCases()
    {
        const DeploymentConfig config = deployment();
        const Scrambler scrambler(config.AlphabetA, config.AlphabetB);
        QCOMPARE(scrambler.Scramble(QString(), config.ScramblerKey), QString());
        // Holds only while none of these characters is in AlphabetA.
        QCOMPARE(scrambler.Scramble(QStringLiteral(" :, "), config.ScramblerKey), QStringLiteral(" :, "));
        const QString twice = scrambler.Scramble(QStringLiteral("aa"), config.ScramblerKey);
        QVERIFY(twice.at(0) != twice.at(1));
        // A value stored with other alphabets unscrambles to other text, without an error.
        const Scrambler other(config.AlphabetB, config.AlphabetA);
        const QString foreign = other.Scramble(QStringLiteral("alice"), config.ScramblerKey);
        const QString read = scrambler.Unscramble(foreign, config.ScramblerKey);
        QCOMPARE(read.size(), 5);
        QVERIFY(read != QStringLiteral("alice"));
    }

    void unusableAlphabetsGiveEmptyText_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("different characters") << QStringLiteral("abc") << QStringLiteral("abd");
        QTest::newRow("different lengths") << QStringLiteral("abc") << QStringLiteral("ab");
        QTest::newRow("repeated character") << QStringLiteral("aab") << QStringLiteral("aba");
    }
    void unusableAlphabetsGiveEmptyText()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        const Scrambler scrambler(a, b);
        QVERIFY(!scrambler.isValid());
        // An invalid Scrambler returns empty text rather than passing its input through.
        QCOMPARE(scrambler.Scramble(QStringLiteral("abc"), QStringLiteral("K")), QString());
        QCOMPARE(scrambler.Unscramble(QStringLiteral("abc"), QStringLiteral("K")), QString());
    }
};

QV_TEST_MAIN(TestScrambler)
#include "tst_scrambler.moc"
