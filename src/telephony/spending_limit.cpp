/*
 * Turns a limit text, a rate and the call's elapsed seconds into an action, using the whole
 * minutes that MaxMinutesAt reports for the limit.
 */
#include "spending_limit.h"

#include "services/call_rates.h"

#include <QRegularExpression>

bool IsSpendingLimit(const QString &text)
{
    static const QRegularExpression amount(QStringLiteral("^\\d{1,6}(\\.\\d{1,2})?$"));
    return amount.match(text).hasMatch() && text.toDouble() > 0;
}

SpendingLimitAction SpendingLimitAt(const QString &limit, const QString &rate, qint64 seconds)
{
    if (!IsSpendingLimit(limit))
        return SpendingLimitAction::None;
    bool whole = false;
    const qint64 minutes = MaxMinutesAt(limit, rate).toLongLong(&whole);
    if (!whole)
        return SpendingLimitAction::None;
    // A limit below one minute's cost ends the call as soon as it connects.
    if (seconds >= minutes * 60)
        return SpendingLimitAction::HangUp;
    // Example: 3 minutes warn at second 120 and hang up at 180; 1 minute warns at second 1.
    if (seconds == std::max<qint64>(1, (minutes - 1) * 60))
        return SpendingLimitAction::Warn;
    return SpendingLimitAction::None;
}
