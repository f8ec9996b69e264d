/*
 * Masks secrets in text meant for logs by copying it and putting "****" in place of each secret
 * value, keeping the parameter name or the tags around it.
 */
#include "log_masking.h"

#include <QRegularExpression>

QString MaskSecretsInUrl(const QString &url)
{
    static const QRegularExpression secretValue(
        QStringLiteral("([?&](?:pin|response|cnonce|newpassword|activationcode|coupon|session_id)=)[^&#]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = url;
    // "?a=1&PIN=1234#x" gives "?a=1&PIN=****#x": the value ends at the next & or #.
    masked.replace(secretValue, QStringLiteral("\\1****"));
    return masked;
}

QString MaskSecretsInAnswer(const QString &answer)
{
    static const QRegularExpression secretNode(QStringLiteral("(<(key|session_id)(?:\\s[^>]*)?>)[^<]*(</\\2\\s*>)"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString masked = answer;
    // \2 makes the closing tag match the opening one, so "<key id=1>ab</key>" gives "<key
    // id=1>****</key>".
    masked.replace(secretNode, QStringLiteral("\\1****\\3"));
    return masked;
}
