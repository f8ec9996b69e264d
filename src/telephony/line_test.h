#pragma once

#include "engine/voice_engine.h"
#include "server_probe.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class ActivityLog;
class SipRegistration;
struct DeploymentConfig;
struct ProcessState;

// What the line test shows and asks of the windows.
class LineTestView {
public:
    virtual ~LineTestView() = default;
    virtual void showLineTestProgress(const QString &text) = 0;
    // The test is over: what it found, or why it stopped.
    virtual void showLineTestReport(const QString &report) = 0;
    // Places the echo call the way the user's calls go, and ends it.
    virtual void dialEchoNumber(const QString &number) = 0;
    virtual void hangUpEchoCall() = 0;
    // The server that comes first at the next login, kept across starts.
    virtual void rememberBestServer(const QString &server) = 0;
};

// "Test my line": measures the handshake round trip of every provisioned encryption server, moves the line to
// the quickest when it is on another, calls the provider's echo number for five seconds and reports the call's
// round trip, loss, jitter and the engine's quality rating. The quickest server then stays first in the list.
class LineTest final : public QObject {
    Q_OBJECT

public:
    static constexpr int EchoSeconds = 5;
    static constexpr int RegistrationWaitMs = 10000;
    static constexpr int ConnectWaitMs = 30000;
    static constexpr int PollMs = 200;
    // How much quicker another server must answer for the line to move there.
    static constexpr double MinimumGainMs = 1.0;
    static constexpr double MinimumGainShare = 0.2;

    LineTest(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, SipRegistration &registration,
             const DeploymentConfig &deployment, std::unique_ptr<ServerProbe> probe, LineTestView &view);
    ~LineTest() override;

    // How long the test waits for what: the shipped values, shorter in tests (a poll then stands for its
    // shipped 200 ms in the report's echo seconds).
    struct Waits {
        int registrationMs = RegistrationWaitMs;
        int connectMs = ConnectWaitMs;
        int pollMs = PollMs;
    };
    void setWaits(const Waits &waits);

    // Starts the test; a test already running goes on.
    void start();
    bool running() const { return m_step != Step::Idle; }

private:
    enum class Step { Idle, Probing, Moving, Dialling, Connected };
    void probed(const QList<ServerRoundTrip> &results);
    void moved(bool registered);
    void moveTimedOut();
    void callEcho();
    void poll();
    void finish(const QString &last);

    ProcessState &m_state;
    const ActivityLog &m_log;
    VoiceEngine &m_engine;
    SipRegistration &m_registration;
    const DeploymentConfig &m_deployment;
    std::unique_ptr<ServerProbe> m_probe;
    LineTestView &m_view;
    Step m_step = Step::Idle;
    Waits m_waits;
    QTimer m_wait;
    QTimer m_poll;
    // What the report says so far, line by line.
    QStringList m_report;
    QString m_best;
    QString m_previous;
    double m_bestMs = 0;
    bool m_lineOnBest = false;
    int m_connectedPolls = 0;
    int m_pollsWaited = 0;
    bool m_sawCall = false;
    CallQuality m_quality;
};
