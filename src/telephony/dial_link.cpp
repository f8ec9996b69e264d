/*
 * Turns a tel:, sips: or sip: link from the command line into a cleaned dial number or a refusal
 * the user can read. DialLinkOfArguments finds the link among a start's arguments, IsDialLink and
 * ReadDialLink share the same case-insensitive scheme test, and CleanDialNumber has the last word
 * on the characters.
 */
#include "dial_link.h"

#include "services/dial_number.h"

#include <QUrl>

namespace {

// The scheme's length with its colon, or 0 for a scheme this program does not dial.
qsizetype schemeLength(const QString &link)
{
    // "sips:" needs its own entry because "sip:" is not a prefix of it; the result is 4 for "tel:"
    // and "sip:", 5 for "sips:".
    for (const QLatin1String scheme : {QLatin1String("tel:"), QLatin1String("sip:"), QLatin1String("sips:")}) {
        if (link.startsWith(scheme, Qt::CaseInsensitive))
            return scheme.size();
    }
    return 0;
}

DialLink refused(const QString &error)
{
    return {QString(), error};
}

} // namespace

bool IsDialLink(const QString &argument)
{
    return schemeLength(argument.trimmed()) > 0;
}

QString DialLinkOfArguments(const QStringList &arguments)
{
    // Index 0 is the program's name; from the first link on, every argument is joined back with
    // spaces, so "tel:+44" "20" becomes "tel:+44 20".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (IsDialLink(arguments[i]))
            return arguments.mid(i).join(QLatin1Char(' '));
    }
    return {};
}

DialLink ReadDialLink(const QString &link)
{
    const QString trimmed = link.trimmed();
    const qsizetype scheme = schemeLength(trimmed);
    if (scheme == 0)
        return refused(QStringLiteral("Only tel: and sip: links can be dialled."));
    // Only a tel: link skips the user-part step; sips: is read as a SIP address like sip:.
    const bool sip = !trimmed.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive);
    QString part = QUrl::fromPercentEncoding(trimmed.mid(scheme).toUtf8());
    if (part.startsWith(QLatin1String("//")))
        part.remove(0, 2);
    // A SIP address names the number as its user; a tel: link may carry parameters after the number.
    if (sip) {
        const qsizetype at = part.indexOf(QLatin1Char('@'));
        if (at < 0)
            return refused(QStringLiteral("This link holds no phone number."));
        part.truncate(at);
    }
    // Parameters and headers go: "+44 20;ext=1" and "+44 20?x=y" both leave "+44 20".
    part = part.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('?'), 0, 0);
    QString why;
    const QString number = CleanDialNumber(part, &why);
    // Telling the two refusals apart: a part that is empty once its plus signs and outer spaces
    // are gone, such as "tel:+", holds nothing to dial; anything else was refused by
    // CleanDialNumber for the reason in why.
    if (number.isEmpty() && part.remove(QLatin1Char('+')).trimmed().isEmpty())
        return refused(QStringLiteral("This link holds no phone number."));
    if (number.isEmpty())
        return refused(QStringLiteral("This link cannot be dialled: ") + why);
    return {number, QString()};
}
