#pragma once

#include <QString>

// The user's spending limit for one call, in money. Each started minute costs the rate, so a call may last the
// whole minutes the limit buys at the call's rate: a minute before their end the user is warned, and at their
// end the call is hung up. No limit, or no rate above zero, limits nothing.
enum class SpendingLimitAction { None, Warn, HangUp };

// What to do at the call's second (counted from 1 once it connected).
SpendingLimitAction SpendingLimitAt(const QString &limit, const QString &rate, qint64 seconds);

// Whether a text is a limit: an amount above zero with at most two decimals; empty means none.
bool IsSpendingLimit(const QString &text);
