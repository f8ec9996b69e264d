#pragma once

#include "telephony/debug_switch.h"

#include <functional>

// Answers the debug switch with beeps: one for the bare prefix, three when the trace goes off, two when it
// comes on (after the engine's own trace has been switched on). The pauses between them block the window.
void SignalDebugSwitch(DebugSwitch::Outcome outcome, const std::function<void()> &applyEngineDebug);
