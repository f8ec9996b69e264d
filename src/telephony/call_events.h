#pragma once

#include "engine/voice_engine.h"

#include <QString>

struct LastCallDetail;
class ActivityLog;
class CallControl;
class SipRegistration;
class VoiceEngine;
struct ProcessState;

// What the main window shows of a call.
class CallView {
public:
    virtual ~CallView() = default;
    virtual void setStatus(const QString &text) = 0;         // lblmsg
    virtual QString dialledText() const = 0;                 // cmbPhoneNo
    virtual void showCallInfo(const QString &direction) = 0; // "IN" or "OUT"
    virtual void HideCallInfoData() = 0;
    // An outgoing call was refused because the account has no credit.
    virtual void refusedForCredit(const QString &number) = 0;
    // The quality indicator beside the call's timer; hidden while the quality is not known.
    virtual void showCallQuality(const CallQuality &quality) = 0;
    virtual void setBusy(bool busy) = 0; // QProGIF1
    virtual void showIdleButtons() = 0;  // dial shown, hang-up hidden
    virtual void StartCallTimer() = 0;
    virtual void stopCallTimer() = 0;
    virtual void startBalanceUpdate(int milliseconds) = 0; // BalUpdateTimer
    virtual void PlayFile(const QString &name) = 0;

    // The dial pad's side of placing, taking and ending calls.
    virtual void showCallButtons() = 0; // hang-up shown, dial hidden
    virtual void showCallInfoPending() = 0;
    virtual void hideLastCallDetail() = 0;
    virtual void focusNumber() = 0;
    virtual void appendDigit(QChar digit) = 0;     // to the number box, caret at the end, focus on it
    virtual void message(const QString &text) = 0; // the program's message box with "Ok"
    virtual QString durationText() const = 0;      // lblDuration
    virtual void setDurationText(const QString &text) = 0;
    // The last-call detail arrived (labels and balance) or did not (the frame's error header).
    virtual void showLastCallDetail(const LastCallDetail &detail) = 0;
    virtual void showLastCallFailure(const QString &code) = 0;
    virtual void finishLastCallDetail() = 0; // "Ready...", the frame shown, BalUpdateTimer stopped
};

// The window of a call ringing in.
class IncomingCallView {
public:
    virtual ~IncomingCallView() = default;
    // A call rings in: the main window back to its normal state and the modal incoming-call window shown.
    virtual void showIncomingWindow() = 0;
    virtual void closeIncomingWindow() = 0;
    // A call rang in and nobody took it (it rang out, or came while another call was going on).
    virtual void showMissedCall(const QString &caller) = 0;
};

// Turns the engine's polled events into the call's states, the status line and the log.
class CallEvents final {
public:
    CallEvents(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, SipRegistration &registration,
               CallControl &calls, CallView &view, IncomingCallView &incoming);

    // One tick of the pump: at most one event. Events whose code or cause does not fit 16 bits are dropped.
    void pump();
    QString ResponseDesc(int code, int cause);
    // The Login press: the start marker of the registration (24000 with cause 0) through ResponseDesc.
    void beginLogin();

private:
    void disconnected(int cause);
    bool aboutTheCurrentCall(int code, qint32 call) const;

    ProcessState &m_state;
    const ActivityLog &m_log;
    VoiceEngine &m_engine;
    SipRegistration &m_registration;
    CallControl &m_calls;
    CallView &m_view;
    IncomingCallView &m_incoming;
};
