#pragma once

#include "common/tone_glitches.h"
#include "common/wav_file.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

// A plain SIP phone on the rig (tools/rig/phone.sh, baresip): registered as an account straight at the
// registrar, it answers at once, sends a steady tone, and records what it hears. Ended with the object, by
// its process id.
class RigPhone {
public:
    // Registers the account from its own loopback address; dial, when given, is called once registered.
    RigPhone(const QString &account, const QString &pin, double toneHz, const QString &dial = {},
             const QString &listen = QStringLiteral("127.0.0.8:45090"))
    {
        std::vector<int16_t> tone;
        wav::appendTone(tone, toneHz, 0, 120000, 8000);
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        wav::write(m_tone.toStdString(), tone);
        QStringList arguments{m_dir.filePath(QStringLiteral("phone")), account, pin, listen, m_tone};
        if (!dial.isEmpty())
            arguments << QStringLiteral("-e") << QStringLiteral("/dial ") + dial;
        m_phone.setProcessChannelMode(QProcess::MergedChannels);
        m_phone.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_phone.start(qEnvironmentVariable("QUORVANE_RIG_DIR") + QStringLiteral("/phone.sh"), arguments);
        m_phone.waitForStarted(3000);
    }
    ~RigPhone()
    {
        m_phone.terminate();
        if (!m_phone.waitForFinished(3000)) {
            m_phone.kill();
            m_phone.waitForFinished(3000);
        }
        if (QTest::currentTestFailed()) {
            m_dir.setAutoRemove(false);
            qWarning("the phone's files are in %s", qPrintable(m_dir.path()));
        }
    }
    RigPhone(const RigPhone &) = delete;
    RigPhone &operator=(const RigPhone &) = delete;

    // What the phone printed so far.
    QString output() { return m_log += QString::fromUtf8(m_phone.readAll()); }
    bool registered() { return output().contains(QStringLiteral("200 OK")); }

    // What the phone heard in its last call, at 8 kHz.
    std::vector<int16_t> heard() const
    {
        const QStringList dumps = QDir(m_dir.filePath(QStringLiteral("phone")))
                                      .entryList({QStringLiteral("dump-*-dec.wav")}, QDir::Files, QDir::Time);
        if (dumps.isEmpty())
            return {};
        // At the rate of the call's codec (48 kHz for Opus): brought to 8 kHz by averaging each group of samples.
        const wav::Recording wave = wav::read(m_dir.filePath(QStringLiteral("phone/") + dumps.first()).toStdString());
        const std::vector<int16_t> &samples = wave.samples;
        const std::size_t group = std::max<std::size_t>(1, static_cast<std::size_t>(wave.rate) / 8000);
        std::vector<int16_t> heard;
        for (std::size_t at = 0; at + group <= samples.size(); at += group) {
            int sum = 0;
            for (std::size_t i = at; i < at + group; ++i)
                sum += samples[i];
            heard.push_back(static_cast<int16_t>(sum / int(group)));
        }
        return heard;
    }

private:
    QTemporaryDir m_dir;
    QString m_tone;
    QString m_log;
    QProcess m_phone;
};
