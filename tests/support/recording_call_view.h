/*
 * Implements CallView, IncomingCallView and RegistrationView for tests without drawing anything.
 * Each notification the telephony code sends either lands in a public field or is appended to
 * calls as a short phrase, so a test can check the whole order of what a call showed against one
 * list. The text getters return fields, so a test sets dialled or duration beforehand to feed the
 * code under test. Registration notices, focus and the event pump switch are ignored.
 */
#pragma once

#include "services/call_rates.h"
#include "telephony/call_events.h"
#include "telephony/registration.h"

#include <QStringList>

// A call view that remembers what the calls showed, in order, as short words.
struct RecordingCallView final : CallView, IncomingCallView, RegistrationView {
    // Stays "before" until setStatus is first called, so a test can tell that nothing set a
    // status.
    QString status = QStringLiteral("before");
    // Returned by dialledText as the number in the dial box; appendDigit extends it, so appending
    // '8' gives "4420712345678".
    QString dialled = QStringLiteral("442071234567");
    QString duration = QStringLiteral("00:00:00");
    QStringList calls;
    QStringList messages;
    // Stays -1 until startBalanceUpdate is called, which tells "never asked" apart from a delay of
    // 0.
    int balanceDelay = -1;
    bool busy = false;
    LastCallDetail lastDetail;

    void setStatus(const QString &text) override { status = text; }
    void showCallQuality(const CallQuality &shown) override { quality = shown; }
    void refusedForCredit(const QString &number) override { calls << QStringLiteral("no credit ") + number; }
    CallQuality quality;
    QString dialledText() const override { return dialled; }
    void showCallInfo(const QString &direction) override { calls << QStringLiteral("info ") + direction; }
    void HideCallInfoData() override { calls << QStringLiteral("hide info"); }
    void setBusy(bool on) override { busy = on; }
    void showIdleButtons() override { calls << QStringLiteral("idle buttons"); }
    void StartCallTimer() override { calls << QStringLiteral("timer on"); }
    void stopCallTimer() override { calls << QStringLiteral("timer off"); }
    void startBalanceUpdate(int milliseconds) override { balanceDelay = milliseconds; }
    void PlayFile(const QString &name) override { calls << QStringLiteral("play ") + name; }
    void closeIncomingWindow() override { calls << QStringLiteral("close incoming"); }
    void showCallButtons() override { calls << QStringLiteral("call buttons"); }
    void showCallInfoPending() override { calls << QStringLiteral("info pending"); }
    void hideLastCallDetail() override { calls << QStringLiteral("hide last call"); }
    void focusNumber() override {}
    void appendDigit(QChar digit) override { dialled += digit; }
    void message(const QString &text) override { messages << text; }
    QString durationText() const override { return duration; }
    void setDurationText(const QString &text) override { duration = text; }
    // Keeps the detail for the test to inspect and records that it was shown, at its place in
    // calls.
    void showLastCallDetail(const LastCallDetail &detail) override
    {
        lastDetail = detail;
        calls << QStringLiteral("last call");
    }
    void showLastCallFailure(const QString &code) override { calls << QStringLiteral("last call error ") + code; }
    void finishLastCallDetail() override { calls << QStringLiteral("ready"); }
    void showIncomingWindow() override { calls << QStringLiteral("incoming window"); }
    void showMissedCall(const QString &caller) override { calls << QStringLiteral("missed call ") + caller; }
    void setEventPumpEnabled(bool) override {}
    void showLoginFailure(const QString &) override {}
    void showRegistered() override {}
};
