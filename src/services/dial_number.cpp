/*
 * Turns a phone number as written into the plain string of dial characters that the rest of the
 * program stores and matches.
 */
#include "dial_number.h"

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
           c == QLatin1Char(')') || c == QLatin1Char('/');
}

bool isDialCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#');
}

} // namespace

QString CleanDialNumber(const QString &written, QString *error)
{
    QString number;
    for (const QChar c : written) {
        if (!isSeparator(c))
            number += c;
    }
    // Separators go first, so " +44 (20) 7946-0000" becomes 442079460000. Only one leading plus is
    // dropped, and "++44" fails.
    if (number.startsWith(QLatin1Char('+')))
        number.remove(0, 1);
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (number.isEmpty())
        return fail(QStringLiteral("There is no phone number."));
    // The error quotes the input as typed, trimmed and cut to 32 characters.
    if (!std::all_of(number.cbegin(), number.cend(), isDialCharacter) || number.size() > MaxDialNumberLength)
        return fail(QStringLiteral("\"") + written.trimmed().left(MaxDialNumberLength) +
                    QStringLiteral("\" is not a phone number."));
    if (error)
        error->clear();
    return number;
}
