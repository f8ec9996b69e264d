#pragma once

#include "incoming_window.h"
#include "telephony/call_events.h"
#include "telephony/registration.h"

#include <QPointer>

#include <functional>

class CallControl;
class Pelorin1;
class SoundPlayer;

struct ProcessState;

// The windows' side of the registration and of calls: the login window's failure display, the main window's
// status line, call labels, buttons and timers, the incoming-call window and the sounds.
class TelephonyHost final : public RegistrationView, public CallView {
public:
    TelephonyHost(Pelorin1 &mainWindow, ProcessState &state, SoundPlayer &sounds);

    void setCallControl(CallControl *calls) { m_calls = calls; }
    // Runs after each successful registration has been shown.
    void setRegisteredHandler(std::function<void()> handler) { m_registered = std::move(handler); }
    frmIncoming *incomingWindow() const { return m_incoming; }

    // RegistrationView
    void setEventPumpEnabled(bool on) override;
    void showLoginFailure(const QString &text) override;
    void showRegistered() override;

    // CallView
    void setStatus(const QString &text) override;
    QString dialledText() const override;
    void showCallInfo(const QString &direction) override;
    void HideCallInfoData() override;
    void setBusy(bool busy) override;
    void showIdleButtons() override;
    void StartCallTimer() override;
    void stopCallTimer() override;
    void startBalanceUpdate(int milliseconds) override;
    void PlayFile(const QString &name) override;
    void closeIncomingWindow() override;
    void incomingCall() override;
    void showCallButtons() override;
    void showCallInfoPending() override;
    void hideLastCallDetail() override;
    void focusNumber() override;
    void appendDigit(QChar digit) override;
    void message(const QString &text) override;
    QString durationText() const override;
    void setDurationText(const QString &text) override;
    void showLastCallDetail(const LastCallDetail &detail) override;
    void showLastCallFailure(const QString &code) override;
    void finishLastCallDetail() override;
    void showIncomingWindow() override;

private:
    void showCallLabels(const QString &destination, const QString &rate, const QString *maxMinutes);

    Pelorin1 &m_main;
    ProcessState &m_state;
    SoundPlayer &m_sounds;
    CallControl *m_calls = nullptr;
    QPointer<frmIncoming> m_incoming;
    std::function<void()> m_registered;
};
