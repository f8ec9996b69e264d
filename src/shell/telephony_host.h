#pragma once

#include "telephony/call_events.h"
#include "telephony/registration.h"

class Pelorin1;
struct ProcessState;

// The windows' side of the registration and of the call events: the login window's failure display, the
// main window's status line, call labels and timers.
class TelephonyHost final : public RegistrationView, public CallView {
public:
    TelephonyHost(Pelorin1 &mainWindow, ProcessState &state);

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

private:
    Pelorin1 &m_main;
    ProcessState &m_state;
};
