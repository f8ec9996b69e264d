#pragma once

#include <QString>

#include <optional>

// A money amount in millionths, exactly as the service writes it (no binary fraction in between): "0.0100" is
// 10000. No value for a text that is not a plain, non-negative amount.
std::optional<qint64> MoneyMicros(const QString &text);

// An amount in millionths as text, with at least two decimals and no trailing zeros beyond them: "0.78",
// "1.0125".
QString MoneyText(qint64 micros);
