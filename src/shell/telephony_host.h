#pragma once

#include "desktop_notifications.h"
#include "incoming_window.h"
#include "telephony/call_events.h"
#include "telephony/registration.h"

#include <QPointer>

#include <functional>

class CallControl;
class Pelorin1;
class SoundPlayer;

struct ProcessState;

// The windows' side of the registration and of a call ringing in: the login window's failure display, the
// greeting once registered, the event pump, and the incoming-call window. The dial pad is the calls' own view.
class TelephonyHost final : public RegistrationView, public IncomingCallView {
public:
    TelephonyHost(Pelorin1 &mainWindow, ProcessState &state, SoundPlayer &sounds);

    void setCallControl(CallControl *calls) { m_calls = calls; }
    // Runs after each successful registration has been shown.
    void setRegisteredHandler(std::function<void()> handler) { m_registered = std::move(handler); }
    // The contact's name for a caller's number, when the address book is offered.
    void setContactNames(std::function<QString(const QString &number)> nameFor) { m_nameFor = std::move(nameFor); }
    frmIncoming *incomingWindow() const { return m_incoming; }

    // RegistrationView
    void setEventPumpEnabled(bool on) override;
    void showLoginFailure(const QString &text) override;
    void showRegistered() override;

    // IncomingCallView
    void showIncomingWindow() override;
    void closeIncomingWindow() override;
    void showMissedCall(const QString &caller) override;

private:
    Pelorin1 &m_main;
    ProcessState &m_state;
    SoundPlayer &m_sounds;
    CallControl *m_calls = nullptr;
    QPointer<frmIncoming> m_incoming;
    DesktopNotifications m_notifications;
    std::function<void()> m_registered;
    std::function<QString(const QString &)> m_nameFor;
};
