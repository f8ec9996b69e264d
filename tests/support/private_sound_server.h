#pragma once

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

// A sound server of the test's own (tools/rig/sound-server.sh): a silent speaker and a tone as the
// microphone, on a socket in a temporary folder, so that no test touches the desktop's sound. PULSE_SERVER
// points every client of the process at it. It ends with the object, by its process id.
class PrivateSoundServer {
public:
    PrivateSoundServer()
    {
        m_socket = m_dir.filePath(QStringLiteral("native"));
        m_server.setProgram(qEnvironmentVariable("QUORVANE_RIG_DIR") + QStringLiteral("/sound-server.sh"));
        m_server.setArguments({m_dir.path()});
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test killed half-way (a time-out) takes its server with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start();
        for (int waited = 0; waited < 100 && !QFileInfo::exists(m_socket); ++waited)
            QThread::msleep(50);
        qputenv("PULSE_SERVER", (QStringLiteral("unix:") + m_socket).toUtf8());
    }

    ~PrivateSoundServer()
    {
        m_server.kill();
        m_server.waitForFinished(3000);
    }

    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    bool running() const { return m_server.state() == QProcess::Running && QFileInfo::exists(m_socket); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_server;
};
