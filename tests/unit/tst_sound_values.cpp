/*
 * Checks two audio helpers against fixed tables: how a 0–100 level becomes a 16-bit mixer value,
 * and which list position a saved device name selects.
 */
#include "audio/device_choice.h"
#include "audio/mixer_value.h"
#include "support/test_home.h"

class TestSoundValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levelsBecomeMixerValues_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<quint32>("value");
        // Halves go to the even neighbour: 30 gives 19660.5 and 50 gives 32767.5.
        const QList<QPair<int, quint32>> table = {{0, 0},      {1, 655},    {25, 16384}, {30, 19660}, {50, 32768},
                                                  {70, 45874}, {75, 49151}, {99, 64880}, {100, 65535}};
        // Each expected value is level × 65535 / 100 rounded to the nearest whole number, e.g. 25
        // gives 16383.75, so 16384, and 99 gives 64879.65, so 64880.
        for (const auto &[level, value] : table)
            QTest::addRow("%d", level) << level << value;
    }
    void levelsBecomeMixerValues()
    {
        QFETCH(int, level);
        QFETCH(quint32, value);
        QCOMPARE(LevelToMixerValue(level), value);
    }

    void theSavedDeviceIsSelectedWhenListed()
    {
        const QStringList devices = {QStringLiteral("Speakers"), QStringLiteral("Headset")};
        QCOMPARE(SavedDevicePosition(devices, QStringLiteral("Headset")), 1);
        // Names compare exactly: another case is another device.
        QCOMPARE(SavedDevicePosition(devices, QStringLiteral("headset")), 0);
        // An empty saved name matches nothing, so a non-empty list falls back to its first entry
        // at position 0; only an empty list gives -1.
        QCOMPARE(SavedDevicePosition(devices, QString()), 0);
        QCOMPARE(SavedDevicePosition({}, QStringLiteral("Headset")), -1);
    }
};

QV_TEST_MAIN(TestSoundValues)
#include "tst_sound_values.moc"
