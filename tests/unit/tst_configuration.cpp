/*
 * Checks how Configuration loads settings from the settings store and the secret store into the
 * process state, and how it saves credentials back. Loading reads names one by one and takes
 * defaults on a first start. It trims and range-checks numbers, and stops at the first value that
 * will not parse, leaving that value stored as it was. The user name and list settings are kept
 * scrambled in the store, while the PIN goes to a keyring held by the fixture's fake secret store.
 * A PIN left under the old PASSWORD name is moved there when a keyring exists, and the last test
 * checks that the store's INI file gives back any text unchanged.
 */
#include "core/activity_log.h"
#include "core/configuration.h"
#include "core/deployment_config.h"
#include "core/keychain_secret_store.h"
#include "core/process_state.h"
#include "core/settings_store.h"
#include "support/config_fixture.h"
#include "support/test_home.h"

#include <QSettings>

class TestConfiguration : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartTakesEveryDefault()
    {
        // A fresh fixture has nothing stored, so every value below is a default.
        ConfigFixture f;
        QVERIFY(f.configuration.LoadSettings());
        QCOMPARE(f.state.DebugSetting, QStringLiteral("0"));
        // The default debug setting is also written back to the store, not only held in state.
        QCOMPARE(f.raw(QStringLiteral("DEBUG")), QStringLiteral("0"));
        QCOMPARE(f.state.ConnectTimeout, 2000);
        QCOMPARE(f.state.ReceiveTimeout, 4000);
        QCOMPARE(f.state.SpeakerLevel, qint16(50));
        QCOMPARE(f.state.MicLevel, qint16(50));
        QCOMPARE(f.state.SipClientPort, 4002);
        QCOMPARE(f.state.RtpPortStart, 22004);
        QCOMPARE(f.state.ProvisionUrls, QStringList({QStringLiteral("https://localhost:18443/norvel/provision?"),
                                                     QStringLiteral("https://localhost:18444/norvel/provision?"),
                                                     QStringLiteral("https://localhost:18445/norvel/provision?")}));
        // Only the count and the first of the three default sign-in addresses are checked.
        QCOMPARE(f.state.AuthUrls.size(), 3);
        QCOMPARE(f.state.AuthUrls.first(), QStringLiteral("https://localhost:18443/auth"));
        QVERIFY(f.state.Account.isEmpty() && f.state.Pin.isEmpty() && f.state.TimeZoneSetting.isEmpty());
    }

    void storedValuesAreLoaded()
    {
        ConfigFixture f;
        const QMap<QString, QString> values{{QStringLiteral("DEBUG"), QStringLiteral("1")},
                                            {QStringLiteral("MODE"), QStringLiteral("beta")},
                                            {QStringLiteral("CONNECT_TIMEOUT"), QStringLiteral("1500")},
                                            {QStringLiteral("RECEIVE_TIMEOUT"), QStringLiteral(" 9000 ")},
                                            {QStringLiteral("TIME_ZONE"), QStringLiteral("(GMT) London")},
                                            {QStringLiteral("SPK_LEVEL"), QStringLiteral("32767")},
                                            {QStringLiteral("MIC_LEVEL"), QStringLiteral("-32768")},
                                            {QStringLiteral("AUDIO_WIZARD"), QStringLiteral("NO")},
                                            {QStringLiteral("AUDIO_PLAYBACK_NAME"), QStringLiteral("Speakers")},
                                            {QStringLiteral("REMEMBER"), QStringLiteral("1")}};
        // Values go in as plain store text; the user name and the address list are written
        // scrambled, as Configuration itself does.
        for (auto it = values.begin(); it != values.end(); ++it)
            f.store.WriteSetting(it.key(), it.value());
        f.store.WriteSetting(QStringLiteral("USER_ID"), f.configuration.Scramble(QStringLiteral("alice")));
        f.configuration.WriteScrambledList(QStringLiteral("AUTHURLS"), {QStringLiteral("https://a/auth"), QString(),
                                                                        QStringLiteral("https://c/auth")});
        // The PIN sits only in the fake keyring, under the name Configuration uses.
        f.secrets.secrets[Configuration::pinSecretName()] = QStringLiteral("4321");

        QVERIFY(f.configuration.LoadSettings());
        QCOMPARE(f.state.DebugSetting, QStringLiteral("1"));
        QCOMPARE(f.state.ProvisionMode, QStringLiteral("beta"));
        QCOMPARE(f.state.ConnectTimeout, 1500);
        // The padded " 9000 " loads as 9000, so loading trims numbers before parsing them; the
        // store itself keeps edge spaces, as the last test shows.
        QCOMPARE(f.state.ReceiveTimeout, 9000);
        QCOMPARE(f.state.TimeZoneSetting, QStringLiteral("(GMT) London"));
        // Levels beyond the 0-100 scale would amplify or wrap: they are kept within it.
        QCOMPARE(f.state.SpeakerLevel, qint16(100));
        // 32767 becomes 100 and -32768 becomes 0: both still fit a 16-bit number, so they parse
        // and are then clamped.
        QCOMPARE(f.state.MicLevel, qint16(0));
        QCOMPARE(f.state.AudioWizardState, QStringLiteral("NO"));
        QCOMPARE(f.state.AudioPlaybackName, QStringLiteral("Speakers"));
        QCOMPARE(f.state.Account, QStringLiteral("alice"));
        QCOMPARE(f.state.Pin, QStringLiteral("4321"));
        // Two commas in a row keep an empty entry, and it counts.
        QCOMPARE(f.state.AuthUrls,
                 QStringList({QStringLiteral("https://a/auth"), QString(), QStringLiteral("https://c/auth")}));
        // The stored list is scrambled, not readable.
        QVERIFY(!f.raw(QStringLiteral("AUTHURLS")).contains(QStringLiteral("auth")));
    }

    // Each row holds a value that cannot become the setting's number. 70000 and -40000 lie past
    // 32767 and -32768, and 99999999999 lies past the 32-bit limit of 2147483647. A fraction or
    // letters do not parse as a whole number at all.
    void badNumberStopsTheLoadAndKeepsTheStoredValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("speaker level too large for 16 bits") << QStringLiteral("SPK_LEVEL") << QStringLiteral("70000");
        QTest::newRow("microphone level too small") << QStringLiteral("MIC_LEVEL") << QStringLiteral("-40000");
        QTest::newRow("connect time-out not a number") << QStringLiteral("CONNECT_TIMEOUT") << QStringLiteral("abc");
        QTest::newRow("receive time-out over 32 bits")
            << QStringLiteral("RECEIVE_TIMEOUT") << QStringLiteral("99999999999");
        QTest::newRow("fraction") << QStringLiteral("SPK_LEVEL") << QStringLiteral("12.5");
    }
    void badNumberStopsTheLoadAndKeepsTheStoredValue()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        ConfigFixture f;
        f.store.WriteSetting(name, value);
        f.store.WriteSetting(QStringLiteral("USER_ID"), f.configuration.Scramble(QStringLiteral("bob")));
        QVERIFY(!f.configuration.LoadSettings());
        // lastNameRead shows the load stopped at the bad name, and the stored text is not replaced
        // by a default.
        QCOMPARE(f.store.lastNameRead(), name);
        QCOMPARE(f.raw(name), value);
        QVERIFY(!f.state.SettingsLoaded);
        // Reading stopped there: the user name was never read.
        QVERIFY(f.state.Account.isEmpty());
    }

    void saveCredentialsKeepsThePinInTheKeyring()
    {
        ConfigFixture f;
        f.state.Account = QStringLiteral("alice");
        f.state.Pin = QStringLiteral("4321");
        // With remember on, the user name is stored scrambled and REMEMBER is 1. No PASSWORD key
        // is written, and the PIN goes only to the keyring.
        f.configuration.SaveCredentials(true);
        QCOMPARE(f.configuration.Unscramble(f.raw(QStringLiteral("USER_ID"))), QStringLiteral("alice"));
        QVERIFY(!f.store.contains(QStringLiteral("PASSWORD")));
        QCOMPARE(f.raw(QStringLiteral("REMEMBER")), QStringLiteral("1"));
        QCOMPARE(f.secrets.secrets.value(Configuration::pinSecretName()), QStringLiteral("4321"));
        QCOMPARE(f.state.RememberSetting, QStringLiteral("1"));

        // With remember off, every stored credential and the keyring entry are removed, and
        // RememberSetting is cleared.
        f.configuration.SaveCredentials(false);
        for (const char *name : {"USER_ID", "PASSWORD", "REMEMBER"})
            QVERIFY2(!f.store.contains(QLatin1String(name)), name);
        QVERIFY(f.secrets.secrets.isEmpty());
        QVERIFY(f.state.RememberSetting.isEmpty());
    }

    void withoutKeyringThePinIsNotSavedAndTheLogSaysSo()
    {
        ConfigFixture f;
        f.state.DebugSetting = QStringLiteral("1");
        f.log.LogAlways(QStringLiteral("start"));
        // With the fake keyring unavailable, saving still writes REMEMBER but keeps the PIN
        // nowhere, and the log gives the reason without the PIN itself.
        f.secrets.available = false;
        f.state.Account = QStringLiteral("alice");
        f.state.Pin = QStringLiteral("4321");
        f.configuration.SaveCredentials(true);
        QVERIFY(!f.store.contains(QStringLiteral("PASSWORD")));
        QCOMPARE(f.raw(QStringLiteral("REMEMBER")), QStringLiteral("1"));
        QVERIFY(f.logText().contains(QStringLiteral(":PIN not saved: no keyring available (no keyring)\n")));
        QVERIFY(!f.logText().contains(QStringLiteral("4321")));
    }

    void legacyPasswordMovesIntoTheKeyring()
    {
        ConfigFixture f;
        // A scrambled PIN under the old PASSWORD name is read into state and copied to the
        // keyring, and its stored key is removed.
        f.store.WriteSetting(QStringLiteral("PASSWORD"), f.configuration.Scramble(QStringLiteral("9876")));
        f.store.WriteSetting(QStringLiteral("REMEMBER"), QStringLiteral("1"));
        QVERIFY(f.configuration.LoadSettings());
        QCOMPARE(f.state.Pin, QStringLiteral("9876"));
        QCOMPARE(f.secrets.secrets.value(Configuration::pinSecretName()), QStringLiteral("9876"));
        QVERIFY(!f.store.contains(QStringLiteral("PASSWORD")));
    }

    void legacyPasswordStaysWhenThereIsNoKeyring()
    {
        ConfigFixture f;
        // Without a keyring the old key is the only copy, so loading keeps it.
        f.secrets.available = false;
        const QString scrambled = f.configuration.Scramble(QStringLiteral("9876"));
        f.store.WriteSetting(QStringLiteral("PASSWORD"), scrambled);
        QVERIFY(f.configuration.LoadSettings());
        QCOMPARE(f.state.Pin, QStringLiteral("9876"));
        QCOMPARE(f.raw(QStringLiteral("PASSWORD")), scrambled);

        // Saving other credentials without a keyring removes the old PIN: the next start must not bring it back.
        f.state.Pin = QStringLiteral("1111");
        f.configuration.SaveCredentials(true);
        QVERIFY(!f.store.contains(QStringLiteral("PASSWORD")));
        f.state.Pin.clear();
        QVERIFY(f.configuration.LoadSettings());
        QVERIFY(f.state.Pin != QStringLiteral("9876"));
    }

    void realKeyringWithoutSessionBusReportsAnError()
    {
        // This is the real keychain-backed store: both calls report failure with an error text,
        // and a failed read gives an empty optional instead of a value.
        KeychainSecretStore keyring(QStringLiteral("QuorvaneTest"));
        QString error;
        QVERIFY(!keyring.writeSecret(QStringLiteral("PIN"), QStringLiteral("1"), error));
        QVERIFY(!error.isEmpty());
        error.clear();
        QVERIFY(!keyring.readSecret(QStringLiteral("PIN"), error).has_value());
        QVERIFY(!error.isEmpty());
    }

    void anyTextRoundTrips()
    {
        ConfigFixture f;
        // Texts with commas, quotes, ';' and '#', the @Variant prefix, backslashes and edge
        // spaces. A QSettings INI file can otherwise read these as lists, comments, escapes or
        // trimmed text.
        const QStringList texts{QStringLiteral("a,b,,c"),      QStringLiteral("\"quoted\"; #x = y"),
                                QStringLiteral("@Variant(x)"), QStringLiteral("back\\slash"),
                                QStringLiteral("  spaced  "),  QStringLiteral("(GMT+05:30) Kolkata, Chennai")};
        for (const QString &text : texts) {
            f.store.WriteSetting(QStringLiteral("TIME_ZONE"), text);
            QCOMPARE(f.store.ReadSetting(QStringLiteral("TIME_ZONE")), text);
        }
        // A hand-edited list without quotes still reads as one text.
        QFile file(f.store.filePath());
        // The file is overwritten whole, so MODE is the only setting left in it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nMODE=a,b\n");
        file.close();
        QCOMPARE(f.store.ReadSetting(QStringLiteral("MODE")), QStringLiteral("a,b"));
    }
};

QV_TEST_MAIN(TestConfiguration)
#include "tst_configuration.moc"
