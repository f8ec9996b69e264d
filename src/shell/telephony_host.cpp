/*
 * Carries out requests from the call layer on the main window: it passes the event pump switch on,
 * shows login failures and the registered state, and opens and closes the incoming-call window.
 * Desktop notifications are keyed "incoming" and "missed", and the incoming one is withdrawn when
 * its window is destroyed or closed, or when a missed call is shown. The window's answer, reject
 * and miss actions reach the calls through m_calls, which is checked each time an action runs. The
 * caller's display name comes from m_nameFor when one is set.
 */
#include "telephony_host.h"

#include "core/process_state.h"
#include "dial_pad_tab.h"
#include "incoming_window.h"
#include "login/login_window.h"
#include "main_window.h"
#include "telephony/call_control.h"
#include "telephony/sound_player.h"

TelephonyHost::TelephonyHost(Pelorin1 &mainWindow, ProcessState &state, SoundPlayer &sounds)
    : m_main(mainWindow)
    , m_state(state)
    , m_sounds(sounds)
{
}

void TelephonyHost::setEventPumpEnabled(bool on)
{
    m_main.setEventPumpEnabled(on);
}

void TelephonyHost::showLoginFailure(const QString &text)
{
    if (frnLogin *login = m_main.loginWindow())
        login->showLoginFailure(text);
}

// The order is status text, welcome, focus in the number box, closing the login window if one is
// open, then the m_registered callback, if set.
void TelephonyHost::showRegistered()
{
    m_main.dialPad().setStatus(QStringLiteral("Ready..."));
    m_main.showWelcome(m_state.Account);
    m_main.dialPad().focusNumber();
    if (frnLogin *login = m_main.loginWindow())
        login->finishLogin();
    if (m_registered)
        m_registered();
}

void TelephonyHost::showIncomingWindow()
{
    // A minimised or maximised main window is restored before the incoming window is shown over
    // it.
    if (m_main.isMinimized() || m_main.isMaximized())
        m_main.showNormal();
    frmIncoming::Actions actions;
    // Each action checks m_calls when it runs, so the window works even if the calls are set or
    // cleared after it opens.
    actions.accept = [this] {
        if (m_calls)
            m_calls->acceptIncoming();
    };
    actions.reject = [this] {
        if (m_calls)
            m_calls->rejectIncoming();
    };
    actions.miss = [this] {
        if (m_calls)
            m_calls->missIncoming();
    };
    actions.playFile = [this](const QString &name) {
        m_sounds.PlayFile(name);
    };
    // Without a name lookup, or when it finds none, the notification shows only CallerId; with a
    // name N and CallerId C it reads "N (C)".
    const QString name = m_nameFor ? m_nameFor(m_state.CallerNumber) : QString();
    m_incoming = new frmIncoming(m_state.CallerId, std::move(actions), &m_main, name);
    m_incoming->show();
    m_incoming->raise();
    m_incoming->activateWindow();
    // The desktop tells of the call too, in case the program is behind other windows; a click brings the
    // incoming window forward.
    m_notifications.show(
        QStringLiteral("incoming"), QStringLiteral("Incoming call"),
        name.isEmpty() ? m_state.CallerId : name + QStringLiteral(" (") + m_state.CallerId + QLatin1Char(')'), [this] {
            // The notification may be clicked when m_incoming is null; the click then does
            // nothing.
            if (!m_incoming)
                return;
            m_incoming->raise();
            m_incoming->activateWindow();
        });
    // However the window goes (answered, turned away, rung out), the notification goes with it.
    QObject::connect(m_incoming, &QObject::destroyed, &m_notifications,
                     [this] { m_notifications.withdraw(QStringLiteral("incoming")); });
}

void TelephonyHost::closeIncomingWindow()
{
    // The notification is withdrawn at once instead of waiting for the window's destroyed signal,
    // which withdraws it again.
    m_notifications.withdraw(QStringLiteral("incoming"));
    if (m_incoming)
        m_incoming->close();
}

void TelephonyHost::showMissedCall(const QString &caller)
{
    // The incoming notification gives way to the missed one. A click on the missed one restores
    // the main window only when minimised, then raises and activates it.
    m_notifications.withdraw(QStringLiteral("incoming"));
    m_notifications.show(QStringLiteral("missed"), QStringLiteral("Missed call"), caller, [this] {
        if (m_main.isMinimized())
            m_main.showNormal();
        m_main.raise();
        m_main.activateWindow();
    });
}
