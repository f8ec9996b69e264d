#pragma once

#include <QProcess>
#include <QStringList>

// A caller on the rig (sipp): calls an account as 1002 and hangs up after holdMs once answered; turned away
// (403) or unanswered, it ends there. Each caller takes its own local ports.
struct RigCaller {
    QProcess sipp;

    explicit RigCaller(int holdMs, const QString &account = QStringLiteral("1001"), int port = 45074)
    {
        sipp.setProcessChannelMode(QProcess::MergedChannels);
        // -d keeps the answered call for holdMs. -timeout ends sipp after 40 s whatever state the
        // scenario is in. -nostdin keeps it from reading a terminal.
        sipp.start(QStringLiteral("sipp"), {QStringLiteral("127.0.0.1:45060"),
                                            QStringLiteral("-sf"),
                                            qEnvironmentVariable("QUORVANE_RIG_DIR") + QStringLiteral("/caller.xml"),
                                            QStringLiteral("-s"),
                                            account,
                                            QStringLiteral("-key"),
                                            QStringLiteral("caller"),
                                            QStringLiteral("1002"),
                                            QStringLiteral("-au"),
                                            QStringLiteral("1002"),
                                            QStringLiteral("-ap"),
                                            QStringLiteral("4321"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("127.0.0.7"),
                                            QStringLiteral("-p"),
                                            QString::number(port),
                                            QStringLiteral("-mi"),
                                            QStringLiteral("127.0.0.7"),
                                            QStringLiteral("-mp"),
                                            QString::number(port + 20),
                                            QStringLiteral("-m"),
                                            QStringLiteral("1"),
                                            QStringLiteral("-d"),
                                            QString::number(holdMs),
                                            QStringLiteral("-nostdin"),
                                            QStringLiteral("-timeout"),
                                            QStringLiteral("40s")});
        // Waits up to Qt's default of 30 s. A start that fails leaves the process NotRunning,
        // which finished reports as true.
        sipp.waitForStarted();
    }
    ~RigCaller()
    {
        // Only a sipp still running is killed, so a caller that ended by itself keeps its exit
        // code and status.
        if (sipp.state() != QProcess::NotRunning) {
            sipp.kill();
            sipp.waitForFinished();
        }
    }
    RigCaller(const RigCaller &) = delete;
    RigCaller &operator=(const RigCaller &) = delete;

    // Also true when sipp never started; succeeded adds the exit checks.
    bool finished() const { return sipp.state() == QProcess::NotRunning; }
    // Ended by itself, its scenario run through (answered and hung up, or turned away).
    bool succeeded() const { return finished() && sipp.exitStatus() == QProcess::NormalExit && sipp.exitCode() == 0; }
};
