/*
 * Maps a debug-switch outcome to beeps, each after a sleep on the calling thread: one at 100 ms
 * for the prefix alone, otherwise at 200 ms apiece.
 */
#include "debug_switch_signal.h"

#include <QApplication>
#include <QThread>

namespace {

void beepAfter(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
    QApplication::beep();
}

} // namespace

void SignalDebugSwitch(DebugSwitch::Outcome outcome, const std::function<void()> &applyEngineDebug)
{
    switch (outcome) {
    case DebugSwitch::Outcome::None:
        return;
    case DebugSwitch::Outcome::PrefixOnly:
        beepAfter(100);
        return;
    // Three beeps in all: this one and the two below.
    case DebugSwitch::Outcome::SwitchedOff:
        beepAfter(200);
        break;
    case DebugSwitch::Outcome::SwitchedOn:
        if (applyEngineDebug)
            applyEngineDebug();
        break;
    }
    beepAfter(200);
    beepAfter(200);
}
