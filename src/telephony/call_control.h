#pragma once

#include <QString>

#include <functional>

class ActivityLog;
class CallRates;
class CallView;
class IncomingCallView;
class VoiceEngine;
struct ProcessState;

// Places, takes and ends calls from the dial pad and turns its keys into digits, tones and DTMF. The engine's
// events then move the call along (CallEvents).
class CallControl final {
public:
    CallControl(ProcessState &state, const ActivityLog &log, VoiceEngine &engine, CallRates &rates, CallView &view,
                IncomingCallView &incoming);

    // Outgoing calls
    void click_call();
    void callSend();
    void Click_Hangup();
    void callTimerTick();
    void balUpdateTick();
    void SendDtmf(const QString &key);

    // Keys. Only keys that carry text reach here; the rest (arrows, Delete) are the box's own, and Ctrl+A
    // (select all) is the box's without a character.
    enum class KeyAction { Keep, Drop };
    KeyAction numberBoxKey(const QString &text);
    // The window sees keys first; it passes on those typed while the number box is not focused.
    void windowKey(const QString &text);
    // A picture key released.
    void pictureKey(QChar key);

    // Incoming calls: the ringing event, then Accept, Reject or the time-out of the incoming-call window.
    void incomingAlert();
    void acceptIncoming();
    void rejectIncoming();
    void missIncoming();
    QString RetrieveCallerid();

    // The user's spending limit per call, in money; empty for none.
    void setSpendingLimit(const QString &limit) { m_spendingLimit = limit; }
    const QString &spendingLimit() const { return m_spendingLimit; }

    // Hands out the engine's waiting events (the event pump's tick).
    void setEventPump(std::function<void()> pump) { m_pumpEvents = std::move(pump); }

    // Whether the network is up; a dial without it fails at once and a call in progress is ended.
    void setInternetAlive(bool alive) { m_internetAlive = alive; }
    bool internetAlive() const { return m_internetAlive; }

private:
    KeyAction handleKey(const QString &text, bool inNumberBox);
    void tone(QChar key);
    bool isOwnNumber(const QString &number) const;
    void applySpendingLimit();
    void finishHungUpCall();

    ProcessState &m_state;
    const ActivityLog &m_log;
    VoiceEngine &m_engine;
    CallRates &m_rates;
    bool m_lastCallFetching = false;
    CallView &m_view;
    IncomingCallView &m_incoming;
    bool m_internetAlive = true;
    QString m_spendingLimit;
    std::function<void()> m_pumpEvents;
};
