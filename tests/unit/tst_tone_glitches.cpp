#include "common/tone_glitches.h"
#include "common/wav_file.h"
#include "support/test_home.h"

#include <QTest>

// The judge of heard tones that the voice tests and the voice benchmark rely on: a fault it cannot see would
// let a chopped call pass.
namespace {

enum class Damage {
    None,
    Gap30Ms,
    Outage500Ms,
    OneSampleLost,
    SixSamplesLost,
    HalfPeriodLost,
    Quieter,
    EveryFewPeriods
};

std::vector<int16_t> heardTone(double hz, Damage damage)
{
    std::vector<int16_t> samples;
    wav::appendSilence(samples, 500);
    wav::appendTone(samples, hz, 0, 2000, 8000);
    std::vector<int16_t> second;
    wav::appendTone(second, hz, 0, 2000, 8000);
    const std::size_t at = samples.size();
    switch (damage) {
    case Damage::None:
    case Damage::EveryFewPeriods:
        break;
    case Damage::Gap30Ms:
        wav::appendSilence(samples, 30);
        break;
    case Damage::Outage500Ms:
        wav::appendSilence(samples, 500);
        break;
    case Damage::OneSampleLost:
        second.erase(second.begin());
        break;
    case Damage::SixSamplesLost:
        second.erase(second.begin(), second.begin() + 6);
        break;
    case Damage::HalfPeriodLost:
        second.erase(second.begin(), second.begin() + std::ptrdiff_t(wav::SampleRate / hz / 2));
        break;
    case Damage::Quieter:
        for (auto &sample : second)
            sample = static_cast<int16_t>(sample / 2);
        break;
    }
    samples.insert(samples.end(), second.begin(), second.end());
    if (damage == Damage::EveryFewPeriods) {
        // Thinned out: three samples in every 200 dropped, as the media library's flow control did all the time.
        std::vector<int16_t> thinned;
        for (std::size_t i = at; i < samples.size(); ++i) {
            if ((i - at) % 200 > 2)
                thinned.push_back(samples[i]);
        }
        samples.resize(at);
        samples.insert(samples.end(), thinned.begin(), thinned.end());
    }
    wav::appendSilence(samples, 500);
    return samples;
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestToneGlitches : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void judgesWhatArrived_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("dropouts");
        QTest::addColumn<int>("breaksAtLeast");
        QTest::addColumn<int>("breaksAtMost");
        QTest::newRow("whole") << 1000.0 << Damage::None << 0 << 0 << 0;
        QTest::newRow("a 30 ms gap") << 1000.0 << Damage::Gap30Ms << 3 << 1 << 1;
        // A network outage: still the tone, its pitch measured where it sounds.
        QTest::newRow("a 500 ms outage") << 440.0 << Damage::Outage500Ms << 50 << 1 << 1;
        QTest::newRow("six samples lost, heard as one click") << 440.0 << Damage::SixSamplesLost << 0 << 1 << 1;
        // A jump of less than a fifth of a period is below what the judge sees (and, by where it falls, a little
        // more: the crossing next to the jump moves by less than the jump).
        QTest::newRow("one sample of a low tone") << 440.0 << Damage::OneSampleLost << 0 << 0 << 0;
        QTest::newRow("half a period lost") << 1000.0 << Damage::HalfPeriodLost << 0 << 1 << 1;
        QTest::newRow("a level change is no glitch") << 440.0 << Damage::Quieter << 0 << 0 << 0;
        QTest::newRow("thinned out all the time") << 1000.0 << Damage::EveryFewPeriods << 0 << 50 << 100;
    }
    void judgesWhatArrived()
    {
        QFETCH(double, hz);
        QFETCH(Damage, damage);
        QFETCH(int, dropouts);
        QFETCH(int, breaksAtLeast);
        QFETCH(int, breaksAtMost);
        const tone::Report report = tone::judge(heardTone(hz, damage), wav::SampleRate, hz);
        QVERIFY2(report.isTone(hz), qPrintable(QString::number(report.frequency)));
        // The settling margins leave about 3.4 of the 4 s of tone.
        QVERIFY(report.seconds > 3.3 && report.seconds < 4.1);
        QCOMPARE(report.dropouts, dropouts);
        // Here the dropouts are one gap each.
        QCOMPARE(report.longestGapMs, dropouts * 10);
        QVERIFY2(report.phaseBreaks >= breaksAtLeast && report.phaseBreaks <= breaksAtMost,
                 qPrintable(QString::number(report.phaseBreaks)));
    }

    void anotherToneOrSilenceIsNotTheTone()
    {
        QVERIFY(!tone::judge(heardTone(440, Damage::None), wav::SampleRate, 1000).isTone(1000));
        const tone::Report silence = tone::judge(std::vector<int16_t>(8000 * 3, 0), wav::SampleRate, 440);
        QCOMPARE(silence.seconds, 0.0);
        QVERIFY(!silence.isTone(440));
        QCOMPARE(tone::judge({}, wav::SampleRate, 440).seconds, 0.0);
    }
};

QV_TEST_MAIN(TestToneGlitches)
#include "tst_tone_glitches.moc"
