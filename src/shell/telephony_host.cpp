#include "telephony_host.h"

#include "core/message_box.h"
#include "core/process_state.h"
#include "incoming_window.h"
#include "login/login_window.h"
#include "main_window.h"
#include "services/call_rates.h"
#include "telephony/call_control.h"
#include "telephony/call_texts.h"
#include "telephony/sound_player.h"

#include <QLabel>
#include <QLineEdit>

TelephonyHost::TelephonyHost(Pelorin1 &mainWindow, ProcessState &state, SoundPlayer &sounds)
    : m_main(mainWindow)
    , m_state(state)
    , m_sounds(sounds)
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
    if (m_registered)
        m_registered();
}

void TelephonyHost::setStatus(const QString &text)
{
    m_main.lblmsg->setText(text);
}

QString TelephonyHost::dialledText() const
{
    return m_main.cmbPhoneNo->text();
}

void TelephonyHost::showCallLabels(const QString &destination, const QString &rate, const QString *maxMinutes)
{
    m_main.fraLastcallDetail->hide();
    m_main.lblDuration->setText(QStringLiteral("00:00:00"));
    m_main.lblDestName->setText(destination);
    m_main.lblRate->setText(rate);
    if (maxMinutes)
        m_main.lblMaxDuration->setText(*maxMinutes);
    for (QLabel *label : {m_main.lblDuration, m_main.lblDestName, m_main.lblRate, m_main.lblMaxDuration})
        label->show();
    m_main.lblCallcharges->hide();
    m_main.lblCallTime->hide();
}

void TelephonyHost::showCallInfoPending()
{
    const QString maxMinutes = QStringLiteral("Max Mins: ...");
    showCallLabels(QStringLiteral("Country: ..."), QStringLiteral("Rate per minute: ..."), &maxMinutes);
}

void TelephonyHost::showCallInfo(const QString &direction)
{
    if (direction == QLatin1String("IN")) {
        showCallLabels(QStringLiteral("Incoming Call"), QStringLiteral("Rate Per Minute: N/A"), nullptr);
        return;
    }
    const QString maxMinutes = QStringLiteral("Max Mins: ") + m_state.MaxMinutesText;
    showCallLabels(QStringLiteral("Country: ") + m_state.DestinationName,
                   QStringLiteral("Rate Per Minute: ") + m_state.RateText, &maxMinutes);
}

void TelephonyHost::HideCallInfoData()
{
    m_main.HideCallInfoData();
}

void TelephonyHost::setBusy(bool busy)
{
    m_main.QProGIF1->setVisible(busy);
}

void TelephonyHost::showIdleButtons()
{
    m_main.showIdleButtons();
}

void TelephonyHost::showCallButtons()
{
    m_main.showCallButtons();
}

void TelephonyHost::StartCallTimer()
{
    m_main.CallTimer.setInterval(1000);
    m_main.CallTimer.start();
}

void TelephonyHost::stopCallTimer()
{
    m_main.CallTimer.stop();
    m_main.CallTimer.setInterval(0);
}

void TelephonyHost::startBalanceUpdate(int milliseconds)
{
    m_main.BalUpdateTimer.setInterval(milliseconds);
    // At an interval of 0 the timer never fires.
    if (milliseconds > 0)
        m_main.BalUpdateTimer.start();
}

void TelephonyHost::PlayFile(const QString &name)
{
    m_sounds.PlayFile(name);
}

void TelephonyHost::hideLastCallDetail()
{
    m_main.fraLastcallDetail->hide();
}

void TelephonyHost::focusNumber()
{
    m_main.focusNumber();
}

void TelephonyHost::appendDigit(QChar digit)
{
    m_main.cmbPhoneNo->setText(m_main.cmbPhoneNo->text() + digit);
    m_main.focusNumber();
}

void TelephonyHost::message(const QString &text)
{
    AppMessageBox(text, &m_main, true, QStringLiteral("Ok"));
}

QString TelephonyHost::durationText() const
{
    return m_main.lblDuration->text();
}

void TelephonyHost::setDurationText(const QString &text)
{
    m_main.lblDuration->setText(text);
}

void TelephonyHost::showLastCallDetail(const LastCallDetail &detail)
{
    for (QLabel *label : {m_main.lblLastCallCost, m_main.lblLastcallDestination, m_main.lblLastcallDuration})
        label->show();
    m_main.lblLastCallDetailHeader->setText(QStringLiteral("Last Call Detail"));
    m_main.lblBalance->setText(detail.balance);
    if (detail.durationSeconds)
        m_main.lblLastcallDuration->setText(QStringLiteral("Duration ") + TimeOfDayText(*detail.durationSeconds));
    if (detail.cost)
        m_main.lblCallcharges->setText(QStringLiteral("Cost ") + *detail.cost);
    if (detail.destinationName)
        m_main.lblDestName->setText(QStringLiteral("Country ") + *detail.destinationName);
    m_main.lblLastCallCost->setText(m_main.lblCallcharges->text());
    m_main.lblLastcallDestination->setText(m_main.lblDestName->text());
}

void TelephonyHost::showLastCallFailure(const QString &code)
{
    m_main.lblmsg->setText(QStringLiteral("Ready..."));
    for (QLabel *label : {m_main.lblLastCallCost, m_main.lblLastcallDestination, m_main.lblLastcallDuration})
        label->hide();
    m_main.lblLastCallDetailHeader->setText(QStringLiteral("Last Call Detail, Error (") + code + QLatin1Char(')'));
    m_main.fraLastcallDetail->show();
    m_main.BalUpdateTimer.stop();
    m_main.QProGIF1->hide();
}

void TelephonyHost::finishLastCallDetail()
{
    m_main.lblmsg->setText(QStringLiteral("Ready..."));
    m_main.fraLastcallDetail->show();
    m_main.BalUpdateTimer.stop();
    m_main.QProGIF1->hide();
}

void TelephonyHost::incomingCall()
{
    if (m_calls)
        m_calls->incomingAlert();
}

void TelephonyHost::showIncomingWindow()
{
    if (m_main.isMinimized() || m_main.isMaximized())
        m_main.showNormal();
    frmIncoming::Actions actions;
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
    m_incoming = new frmIncoming(m_state.CallerId, std::move(actions), &m_main);
    m_incoming->show();
    m_incoming->raise();
    m_incoming->activateWindow();
}

void TelephonyHost::closeIncomingWindow()
{
    if (m_incoming)
        m_incoming->close();
}
