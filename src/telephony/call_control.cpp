#include "call_control.h"

#include "call_events.h"
#include "call_texts.h"
#include "cause_text.h"
#include "engine_steps.h"
#include "spending_limit.h"

#include "core/activity_log.h"
#include "core/process_state.h"
#include "services/call_rates.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QThread>

#include <algorithm>

namespace {

const QChar Backspace(8);
const QChar Enter(13);
const QChar Escape(27);
// A caller identity longer than this is not one.
constexpr int CallerIdLimit = 1024;
// How long a new call waits for the end of the one hung up just before it.
constexpr int HungUpCallWaitMs = 500;

} // namespace

CallControl::CallControl(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, CallRates &rates,
                         CallView &view, IncomingCallView &incoming)
    : m_state(state)
    , m_log(log)
    , m_engine(engine)
    , m_rates(rates)
    , m_view(view)
    , m_incoming(incoming)
{
}

// A call hung up a moment ago may still have its end on the way among the engine's events. It is handled before
// another call is placed: taken for the end of the new call, it would hang that one up and leave the old call's
// timer running.
void CallControl::finishHungUpCall()
{
    if (!m_pumpEvents)
        return;
    QElapsedTimer waited;
    waited.start();
    while (m_state.CallWrapUpDue && !m_state.InCall && waited.elapsed() < HungUpCallWaitMs) {
        m_pumpEvents();
        if (m_state.CallWrapUpDue && !m_state.InCall)
            QThread::msleep(5);
    }
}

void CallControl::click_call()
{
    ProcessState &s = m_state;
    finishHungUpCall();
    s.InCall = true;
    m_view.focusNumber();
    // Without a registered line there is no call to place, and none to hang up later.
    if (!s.LineRegistered) {
        s.InCall = false;
        return;
    }
    const QString number = m_view.dialledText().trimmed();
    if (number.isEmpty()) {
        m_view.message(QStringLiteral("Please enter a number to dial."));
        s.InCall = false;
        return;
    }
    // A pasted number may carry more than digits; in the SIP address that would name another party or host.
    if (!std::all_of(number.cbegin(), number.cend(), IsDialCharacter)) {
        m_view.message(QStringLiteral("Numbers 0 to 9 only, please!"));
        s.InCall = false;
        return;
    }
    if (isOwnNumber(number)) {
        m_view.message(QStringLiteral("You cannot call yourself."));
        s.InCall = false;
        return;
    }
    m_view.setStatus(QStringLiteral("Trying"));
    if (!m_internetAlive) {
        const QString cause = CauseText(10);
        m_view.setStatus(QStringLiteral("Call Failed: ") + cause.section(QLatin1Char(','), 0, 0));
        m_log.LogDebug(QStringLiteral("Call Disconnected, Cause = ") + cause);
        s.InCall = false;
        return;
    }
    m_view.hideLastCallDetail();
    s.DialledNumber = number;
    m_view.setBusy(false);
    m_view.HideCallInfoData();
    callSend();
    m_view.showCallButtons();
    m_view.showCallInfoPending();
    // A short number gets no lookup; what an earlier call looked up is not this call's.
    s.RateLookupDone = false;
    if (number.size() >= 4)
        m_rates.LookupDestinationRate();
    if (s.RateLookupDone && s.InCall)
        m_view.showCallInfo(QStringLiteral("OUT"));
}

void CallControl::callSend()
{
    ProcessState &s = m_state;
    m_view.setBusy(true);
    Quietly(m_log, "sipxConfigSetAudioCodecPreferences",
            [&] { m_engine.sipxConfigSetAudioCodecPreferences(s.SipInstance, 4); });
    Quietly(m_log, "sipxConfigSetAudioCodecByName", [&] {
        m_engine.sipxConfigSetAudioCodecByName(s.SipInstance, s.SipCodecs + QStringLiteral(" audio/telephone-event"));
    });
    Quietly(m_log, "sipxCallCreate", [&] { m_engine.sipxCallCreate(s.SipInstance, s.SipLine, s.SipCall); });
    Quietly(m_log, "sipxCallConnect", [&] {
        const QString server = s.SipServers.value(s.SipServerIndex - 1);
        m_engine.sipxCallConnect(s.SipCall, s.DialledNumber + QLatin1Char('@') + server);
    });
    m_log.LogDebug(QStringLiteral("User Initiates Call At :") + s.DialledNumber);
}

void CallControl::Click_Hangup()
{
    ProcessState &s = m_state;
    m_view.showIdleButtons();
    s.InCall = false;
    s.CallWrapUpDue = true;
    Quietly(m_log, "sipxCallReject", [&] { m_engine.sipxCallReject(s.SipCall, 403); });
    Quietly(m_log, "sipxCallDestroy", [&] { m_engine.sipxCallDestroy(s.SipCall); });
}

void CallControl::callTimerTick()
{
    if (!m_internetAlive) {
        m_log.LogDebug(QStringLiteral("Disconnecting Call As Net Is Down"));
        Click_Hangup();
        return;
    }
    ++m_state.CallSeconds;
    m_view.setDurationText(NextDurationText(m_view.durationText()));
    m_view.showCallQuality(m_engine.callQuality(m_state.SipCall));
    applySpendingLimit();
}

void CallControl::applySpendingLimit()
{
    const ProcessState &s = m_state;
    // Only an outgoing call has a rate of its own.
    if (s.IncomingCall || !s.RateLookupDone || !s.CallConnected)
        return;
    switch (SpendingLimitAt(m_spendingLimit, s.RateText, s.CallSeconds)) {
    case SpendingLimitAction::None:
        return;
    case SpendingLimitAction::Warn:
        m_log.LogDebug(QStringLiteral("Spending limit of ") + m_spendingLimit + QStringLiteral(" in one minute"));
        m_view.setStatus(QStringLiteral("This call reaches your spending limit in one minute"));
        return;
    case SpendingLimitAction::HangUp:
        m_log.LogDebug(QStringLiteral("Call Ended At The Spending Limit Of ") + m_spendingLimit);
        Click_Hangup();
        m_view.PlayFile(QStringLiteral("Hangup.wav"));
        m_view.message(QStringLiteral("The call was ended: it reached your spending limit of ") + m_spendingLimit +
                       QStringLiteral(" per call."));
        return;
    }
}

void CallControl::balUpdateTick()
{
    // The request waits in a nested event loop, where the timer may tick again: one fetch at a time.
    if (m_lastCallFetching)
        return;
    const QScopedValueRollback fetching(m_lastCallFetching, true);
    const LastCallDetail detail = m_rates.GetLastCallDetail();
    if (m_state.ShutdownRequested)
        return;
    if (detail.received)
        m_view.showLastCallDetail(detail);
    else
        m_view.showLastCallFailure(m_state.LastErrorCode);
    // A new call has begun: the next tick fetches again.
    if (m_state.InCall)
        return;
    m_view.finishLastCallDetail();
}

void CallControl::SendDtmf(const QString &key)
{
    Quietly(m_log, "sipxSendDTMF", [&] { m_engine.sipxSendDTMF(DtmfCode(key)); });
}

CallControl::KeyAction CallControl::numberBoxKey(const QString &text)
{
    return handleKey(text, true);
}

void CallControl::windowKey(const QString &text)
{
    handleKey(text, false);
}

CallControl::KeyAction CallControl::handleKey(const QString &text, bool inNumberBox)
{
    ProcessState &s = m_state;
    const QChar key = text.size() == 1 ? text.at(0) : QChar();
    if (IsDialCharacter(key)) {
        if (!inNumberBox)
            m_view.appendDigit(key);
        if (s.CallConnected && !s.IncomingCall)
            SendDtmf(key);
        tone(key);
        return KeyAction::Keep;
    }
    if (key == Backspace)
        return KeyAction::Keep;
    if (key == Enter) {
        if (s.InCall)
            Click_Hangup();
        else
            click_call();
        return KeyAction::Drop;
    }
    if (key == Escape) {
        if (s.InCall)
            Click_Hangup();
        return KeyAction::Drop;
    }
    m_view.message(QStringLiteral("Numbers 0 to 9 only, please!"));
    m_view.focusNumber();
    return KeyAction::Drop;
}

void CallControl::pictureKey(QChar key)
{
    if (m_state.CallConnected && !m_state.IncomingCall)
        SendDtmf(key);
    if (!m_state.LineRegistered)
        return;
    tone(key);
    m_view.appendDigit(key);
}

void CallControl::tone(QChar key)
{
    m_view.PlayFile(ToneFileFor(key));
}

bool CallControl::isOwnNumber(const QString &number) const
{
    // The account is the subscriber's own number on the provider's network.
    return !m_state.Account.isEmpty() && number.compare(m_state.Account.trimmed(), Qt::CaseInsensitive) == 0;
}

QString CallControl::RetrieveCallerid()
{
    QString identity;
    for (int i = 0; i < CallerIdLimit; ++i) {
        QChar c;
        try {
            c = m_engine.GetCallerid(i);
        } catch (const EngineError &) {
            break;
        }
        if (c.isNull() || !c.isPrint())
            break;
        identity += c;
        if (c == QLatin1Char('*'))
            break;
    }
    return identity.remove(QLatin1Char('*'));
}

void CallControl::incomingAlert()
{
    ProcessState &s = m_state;
    qint32 ringing = 0;
    Quietly(m_log, "SetResponse", [&] { m_engine.SetResponse(ringing); });
    const QString identity = RetrieveCallerid();
    const QString caller = CallerDisplayForm(identity);
    // A second call while one is going on is turned away; the current call keeps its handle and state.
    if (s.InCall) {
        Quietly(m_log, "sipxCallReject", [&] { m_engine.sipxCallReject(ringing, 403); });
        m_log.LogDebug(QStringLiteral("Missed Call From - ") + caller);
        m_incoming.showMissedCall(caller);
        return;
    }
    s.IncomingCall = true;
    s.CallWrapUpDue = true;
    s.SipCall = ringing;
    s.CallerId = caller;
    s.CallerNumber = CallerAddressUser(identity);
    s.InCall = true;
    m_view.PlayFile(QStringLiteral("ringing.wav"));
    m_incoming.showIncomingWindow();
}

void CallControl::acceptIncoming()
{
    Quietly(m_log, "sipxCallAnswer", [&] { m_engine.sipxCallAnswer(m_state.SipCall); });
    m_view.showCallButtons();
}

void CallControl::rejectIncoming()
{
    m_state.IncomingCall = false;
    Quietly(m_log, "sipxCallReject", [&] { m_engine.sipxCallReject(m_state.SipCall, 403); });
}

void CallControl::missIncoming()
{
    m_state.IncomingCall = false;
    Quietly(m_log, "sipxCallReject", [&] { m_engine.sipxCallReject(m_state.SipCall, 403); });
    m_log.LogDebug(QStringLiteral("Missed Call From - ") + m_state.CallerId);
    m_incoming.showMissedCall(m_state.CallerId);
}
