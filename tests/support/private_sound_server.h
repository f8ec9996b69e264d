#pragma once

#include "common/wav_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// A sound server of the test's own (tools/rig/sound-server.sh): a silent speaker and a tone as the
// microphone, on a socket in a temporary folder, so that no test touches the desktop's sound. PULSE_SERVER
// points every client of the process at it. It ends with the object, by its process id. With
// QUORVANE_SOUND_SERVER=pipewire in the environment it is PipeWire's PulseAudio service instead.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        current() = this;
        m_socket = m_dir.filePath(QStringLiteral("native"));
        m_server.setProgram(qEnvironmentVariable("QUORVANE_RIG_DIR") + QStringLiteral("/sound-server.sh"));
        QStringList arguments{m_dir.path()};
        if (qEnvironmentVariable("QUORVANE_SOUND_SERVER") == QLatin1String("pipewire"))
            arguments << QStringLiteral("--pipewire");
        m_server.setArguments(arguments);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test killed half-way (a time-out) takes its server with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        start();
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
        if (arguments.contains(QStringLiteral("--pipewire")))
            feedTheMicrophone();
    }

    ~PrivateSoundServer()
    {
        m_feed.kill();
        m_feed.waitForFinished(3000);
        stop();
        current() = nullptr;
    }

    // The test process's server, while there is one.
    static PrivateSoundServer *&current()
    {
        static PrivateSoundServer *server = nullptr;
        return server;
    }

    // Ends the server and starts it again on the same socket, with its devices as at the start (a restart of the
    // desktop's sound server). PulseAudio only: the script runs it as its own process.
    bool restart()
    {
        stop();
        QFile::remove(m_socket);
        start();
        return running();
    }
    // Stops the server answering, as a hung server does, and lets it go on.
    void pause() { ::kill(static_cast<pid_t>(m_server.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT); }

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    bool running() const { return m_server.state() == QProcess::Running && QFileInfo::exists(m_socket); }
    QString folder() const { return m_dir.path(); }

private:
    void start()
    {
        m_server.start();
        m_server.waitForStarted(3000);
        for (int waited = 0; waited < 100 && !QFileInfo::exists(m_socket); ++waited)
            QThread::msleep(50);
    }
    void stop()
    {
        // Asked first, so that the script ends the servers it started.
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }

    // PipeWire's service has no tone generator: the default microphone's 440 Hz tone is played into it, for
    // longer than any test program runs.
    void feedTheMicrophone()
    {
        std::vector<int16_t> tone;
        wav::appendTone(tone, 440, 0, 15 * 60 * 1000, 8000);
        const QString file = m_dir.filePath(QStringLiteral("microphone.wav"));
        wav::write(file.toStdString(), tone);
        // A deep queue: the feed is an instrument of the test, and must not be what glitches on a busy machine.
        m_feed.start(QStringLiteral("paplay"),
                     {QStringLiteral("--device=quorvane_mic_feed"), QStringLiteral("--latency-msec=250"), file});
        m_feed.waitForStarted(3000);
    }

    QProcess m_feed;
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
};
