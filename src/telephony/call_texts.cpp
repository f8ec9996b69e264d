/*
 * String helpers for calls that keep no state. They split a SIP caller identity into a display
 * form and a user part, and advance and format "hh:mm:ss" labels. They also map dial-pad
 * characters to tone files and DTMF codes, and a quality rating to a word.
 */
#include "call_texts.h"

#include "engine/voice_engine.h"

#include <QStringList>

QString CallerDisplayForm(const QString &identity)
{
    const int open = identity.indexOf(QLatin1Char('<'));
    // Without "<" the whole identity is the name. "\"Ann\" <sip:1002@host>" gives the name
    // "\"Ann\" ", returned as "Ann " with its space kept.
    const QString name = open < 0 ? identity : identity.left(open);
    if (!name.isEmpty()) {
        QString display = name;
        return display.remove(QLatin1Char('"'));
    }
    // Reached when "<" comes first or the identity is empty. "<sip:1002@host>" gives "sip:1002",
    // and an empty identity returns empty.
    const QString address = identity.mid(open + 1);
    const int at = address.indexOf(QLatin1Char('@'));
    return at < 0 ? identity : address.left(at);
}

QString CallerAddressUser(const QString &identity)
{
    const qsizetype open = identity.indexOf(QLatin1Char('<'));
    // Text after "<" is cut at ">". The user part runs from just past the first ":" up to the "@".
    // Without a colon, colon is -1 and the part starts at 0, so "1002@host" gives "1002".
    QString address = open < 0 ? identity : identity.mid(open + 1).section(QLatin1Char('>'), 0, 0);
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    return address.mid(colon + 1, at - colon - 1).trimmed();
}

namespace {

QString twoDigits(qint64 value)
{
    // Only values below 10 get a leading zero; 100 or more print in full.
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

QString clockText(qint64 hours, qint64 minutes, qint64 seconds)
{
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

} // namespace

QString NextDurationText(const QString &duration)
{
    // Missing or non-numeric parts read as 0, so an empty label becomes "00:00:01", and "00:59:59"
    // becomes "01:00:00".
    const QStringList parts = duration.trimmed().split(QLatin1Char(':'));
    qint64 hours = parts.value(0).toLongLong();
    qint64 minutes = parts.value(1).toLongLong();
    qint64 seconds = parts.value(2).toLongLong() + 1;
    if (seconds > 59) {
        seconds = 0;
        ++minutes;
    }
    if (minutes > 59) {
        minutes = 0;
        ++hours;
    }
    return clockText(hours, minutes, seconds);
}

QString TimeOfDayText(qint64 seconds)
{
    // The double modulo also folds negative values into the day: -1 gives 86399, shown as
    // "23:59:59".
    const qint64 inDay = ((seconds % 86400) + 86400) % 86400;
    return clockText(inDay / 3600, inDay / 60 % 60, inDay % 60);
}

bool IsDialCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#');
}

QString ToneFileFor(QChar c)
{
    if (c == QLatin1Char('*'))
        return QStringLiteral("Tonestar.wav");
    if (c == QLatin1Char('#'))
        return QStringLiteral("Tonepnd.wav");
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return QStringLiteral("Tone") + c + QStringLiteral(".wav");
    return {};
}

int DtmfCode(const QString &text)
{
    if (text == QLatin1String("*"))
        return 10;
    if (text == QLatin1String("#"))
        return 11;
    // Other text goes through toInt, which gives 0 for non-numeric text, such as "A".
    return text.toInt();
}

QString QualityRatingText(const CallQuality &quality)
{
    const QString word = quality.rating >= 4   ? QStringLiteral("Good")
                         : quality.rating >= 3 ? QStringLiteral("Fair")
                                               : QStringLiteral("Poor");
    // The figure always has one decimal, so 4 prints as "Good 4.0".
    return word + QLatin1Char(' ') + QString::number(quality.rating, 'f', 1);
}
