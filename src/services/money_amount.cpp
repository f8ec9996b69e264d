/*
 * Parses and prints money amounts as whole millionths, using a regular expression and integer
 * arithmetic.
 */
#include "money_amount.h"

#include <QRegularExpression>

std::optional<qint64> MoneyMicros(const QString &text)
{
    static const QRegularExpression amount(QStringLiteral("^\\s*(\\d{1,12})(?:\\.(\\d{0,6})\\d*)?\\s*$"));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // "12.5" pads its fraction to "500000", giving 12500000. Digits past the sixth are matched but
    // dropped, not rounded.
    const QString fraction = match.captured(2).leftJustified(6, QLatin1Char('0'));
    return match.captured(1).toLongLong() * 1000000 + fraction.toLongLong();
}

QString MoneyText(qint64 micros)
{
    QString fraction = QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
    // MoneyText(780000) trims "780000" to "78", giving "0.78".
    while (fraction.size() > 2 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return QString::number(micros / 1000000) + QLatin1Char('.') + fraction;
}
