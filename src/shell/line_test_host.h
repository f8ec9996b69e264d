#pragma once

#include "telephony/line_test.h"

#include <QObject>
#include <QString>

class CallControl;
class Pelorin1;
class SettingsStore;

// The line test's place in the windows: the Settings tab starts it and shows what it says; its echo call goes
// through the dial pad like any call, and the number box gets its text back afterwards.
class LineTestHost final : public QObject, public LineTestView {
    Q_OBJECT

public:
    LineTestHost(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, SipRegistration &registration,
                 const DeploymentConfig &deployment, Pelorin1 &window, CallControl &calls, SettingsStore &store,
                 std::unique_ptr<ServerProbe> probe);

    void start() { m_test.start(); }
    bool running() const { return m_test.running(); }

    void showLineTestProgress(const QString &text) override { Q_EMIT progress(text); }
    void showLineTestReport(const QString &text) override { Q_EMIT report(text); }
    void dialEchoNumber(const QString &number) override;
    void hangUpEchoCall() override;
    void rememberBestServer(const QString &server) override;

Q_SIGNALS:
    void progress(const QString &text);
    void report(const QString &text);

private:
    Pelorin1 &m_window;
    CallControl &m_calls;
    SettingsStore &m_store;
    QString m_numberBefore;
    LineTest m_test;
};
