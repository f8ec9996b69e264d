/*
 * Polls the voice engine for at most one event per tick and drops events whose values are out of
 * range or that name an earlier call. The rest go through ResponseDesc: call progress updates the
 * view and the shared ProcessState, an incoming call goes to CallControl, and registration results
 * go to SipRegistration. A disconnect resets the call flags. When a wrap-up is due, it also closes
 * the incoming window or schedules the last-call-detail fetch.
 */
#include "call_events.h"

#include "call_control.h"
#include "cause_text.h"
#include "engine_steps.h"
#include "registration.h"

#include "core/activity_log.h"
#include "core/process_state.h"

#include <limits>

CallEvents::CallEvents(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, SipRegistration &registration,
                       CallControl &calls, CallView &view, IncomingCallView &incoming)
    : m_state(state)
    , m_log(log)
    , m_engine(engine)
    , m_registration(registration)
    , m_calls(calls)
    , m_view(view)
    , m_incoming(incoming)
{
}

void CallEvents::pump()
{
    try {
        m_engine.iterate();
        int code = 0;
        int cause = 0;
        qint32 call = 0;
        // A false return means nothing is waiting, and the tick ends.
        if (!m_engine.GetLastEvent(code, cause, call))
            return;
        // The range is -32768 to 32767, so 24000 passes and 70000 is dropped.
        const auto fits = [](int value) {
            return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
        };
        // Codes above 16 bits (21000, 24000 and their causes fit; anything larger is not ours).
        if (!fits(code) || !fits(cause))
            return;
        if (!aboutTheCurrentCall(code, call)) {
            m_log.LogDebug(QStringLiteral("Event %1 of an earlier call (%2) dropped").arg(code).arg(call));
            return;
        }
        ResponseDesc(code, cause);
    } catch (const std::exception &error) {
        // A failing tick is skipped; the next one polls again.
        m_log.LogDebug(QStringLiteral("Engine event pump: ") + QString::fromStdString(error.what()));
    }
}

bool CallEvents::aboutTheCurrentCall(int code, qint32 call) const
{
    // A call's progress, end and digits name their call; only the current call's count. (An incoming call's
    // announcement brings its own call, and the line's events name none.)
    switch (static_cast<EngineEvent>(code)) {
    case EngineEvent::Trying:
    case EngineEvent::Ringing:
    case EngineEvent::Connected:
    case EngineEvent::Disconnected:
    case EngineEvent::DigitReceived:
        // Call 0 is accepted for any event. Any other handle must equal the current SipCall, so a
        // late Disconnected from a hung-up call cannot end a newer one.
        return call == 0 || call == m_state.SipCall;
    default:
        return true;
    }
}

void CallEvents::beginLogin()
{
    // onRegistrationFailed receives StartEncryptionPhase as its cause, so the login starts along
    // the same path as a failure event.
    ResponseDesc(static_cast<int>(EngineEvent::RegistrationFailed), SipRegistration::StartEncryptionPhase);
}

QString CallEvents::ResponseDesc(int code, int cause)
{
    ProcessState &s = m_state;
    m_log.LogDebug(QStringLiteral("ResponseDesc, intCode = %1, intCause = %2").arg(code).arg(cause));
    switch (static_cast<EngineEvent>(code)) {
    case EngineEvent::Trying:
        m_view.setStatus(QStringLiteral("Trying"));
        break;
    case EngineEvent::Ringing:
        // A Ringing that arrives after the call has connected leaves the status as it is.
        if (!s.CallConnected) {
            m_view.setStatus(QStringLiteral("Ringing"));
            m_log.LogDebug(QStringLiteral("Ringing At : ") + s.DialledNumber);
        }
        break;
    case EngineEvent::Connected: {
        // An incoming call shows the caller id stored by incomingAlert, and an outgoing one shows
        // the number box's current text.
        const QString party = s.IncomingCall ? s.CallerId : m_view.dialledText();
        m_view.setStatus(QStringLiteral("Connected to: ") + party);
        m_log.LogDebug(QStringLiteral("Connected To:") + party);
        if (s.IncomingCall)
            m_view.showCallInfo(QStringLiteral("IN"));
        m_view.StartCallTimer();
        // Connecting marks a wrap-up as due, so the later disconnect stops the timer and resets
        // this call's state.
        s.CallWrapUpDue = true;
        s.CallConnected = true;
        m_view.setBusy(false);
        break;
    }
    case EngineEvent::Disconnected:
        disconnected(cause);
        break;
    case EngineEvent::IncomingCall:
        m_calls.incomingAlert();
        break;
    case EngineEvent::Registered:
        m_registration.onRegistered();
        break;
    case EngineEvent::RegistrationFailed:
        m_registration.onRegistrationFailed(cause);
        break;
    case EngineEvent::DigitReceived:
        break;
    }
    // Always returns an empty string; the result is in its effects.
    return {};
}

void CallEvents::disconnected(int cause)
{
    ProcessState &s = m_state;
    const QString text = CauseText(cause);
    m_log.LogDebug(QStringLiteral("Call Disconnected, Cause = ") + text);
    s.InCall = false;
    // Reject and destroy run for every cause, before the buttons and status are reset.
    Quietly(m_log, "sipxCallReject", [&] { m_engine.sipxCallReject(s.SipCall, 403); });
    Quietly(m_log, "sipxCallDestroy", [&] { m_engine.sipxCallDestroy(s.SipCall); });
    s.CallConnected = false;
    m_view.showIdleButtons();
    // Cause 1 shows "Disconnected". Other causes with text show only the part before the first
    // comma, so cause 10 shows "Unable to contact server (4037)". A cause without text leaves the
    // status unchanged.
    if (cause == 1)
        m_view.setStatus(QStringLiteral("Disconnected"));
    else if (!text.isEmpty())
        m_view.setStatus(QStringLiteral("Call Failed: ") + text.section(QLatin1Char(','), 0, 0));
    m_view.PlayFile(QStringLiteral("Hangup.wav"));
    // Only an outgoing call whose refusal status is 402 is reported as refused for credit.
    if (!s.IncomingCall && m_engine.lastRefusalStatus() == 402) {
        m_log.LogDebug(QStringLiteral("Call Refused For Credit: ") + s.DialledNumber);
        m_view.refusedForCredit(s.DialledNumber);
    }
    // Without a wrap-up due, only the busy indicator is cleared. The timer, CallSeconds and
    // IncomingCall stay as they are.
    if (!s.CallWrapUpDue) {
        m_view.setBusy(false);
        return;
    }
    m_view.stopCallTimer();
    m_log.LogDebug(QString(77, QLatin1Char('-')));
    if (s.IncomingCall) {
        m_incoming.closeIncomingWindow();
    } else if (s.CallSeconds != 0) {
        m_view.setBusy(true);
        m_view.setStatus(QStringLiteral("Disconnected. Getting last call data"));
        m_view.startBalanceUpdate(s.LastCallDelay * 1000);
    } else {
        m_view.setBusy(false);
    }
    // The per-call state is reset last, so the branches above still see IncomingCall and
    // CallSeconds.
    s.IncomingCall = false;
    m_view.HideCallInfoData();
    s.CallSeconds = 0;
    s.CallWrapUpDue = false;
}
