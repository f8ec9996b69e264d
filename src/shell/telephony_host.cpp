#include "telephony_host.h"

#include "core/process_state.h"
#include "login/login_window.h"
#include "main_window.h"

#include <QLabel>
#include <QLineEdit>

TelephonyHost::TelephonyHost(Pelorin1 &mainWindow, ProcessState &state)
    : m_main(mainWindow)
    , m_state(state)
{
}

void TelephonyHost::setEventPumpEnabled(bool on)
{
    if (on)
        m_main.timerSIPEvent.start();
    else
        m_main.timerSIPEvent.stop();
}

void TelephonyHost::showLoginFailure(const QString &text)
{
    if (frnLogin *login = m_main.loginWindow())
        login->showLoginFailure(text);
}

void TelephonyHost::showRegistered()
{
    m_main.lblmsg->setText(QStringLiteral("Ready..."));
    m_main.Label3->setText(QStringLiteral("Welcome ") + m_state.Account);
    m_main.cmbPhoneNo->setFocus();
    if (frnLogin *login = m_main.loginWindow()) {
        login->QProGIF1->hide();
        login->BalanceAPICall();
    }
}

void TelephonyHost::setStatus(const QString &text)
{
    m_main.lblmsg->setText(text);
}

QString TelephonyHost::dialledText() const
{
    return m_main.cmbPhoneNo->text();
}

// The call labels, buttons, timers and sounds of a call come with the calls on the dial pad.
void TelephonyHost::showCallInfo(const QString &) {}

void TelephonyHost::HideCallInfoData()
{
    m_main.HideCallInfoData();
}

void TelephonyHost::setBusy(bool) {}
void TelephonyHost::showIdleButtons() {}
void TelephonyHost::StartCallTimer() {}
void TelephonyHost::stopCallTimer() {}
void TelephonyHost::startBalanceUpdate(int) {}
void TelephonyHost::PlayFile(const QString &) {}
void TelephonyHost::closeIncomingWindow() {}
void TelephonyHost::incomingCall() {}
