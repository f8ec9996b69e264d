#include "log_masking.h"

#include <QRegularExpression>

QString MaskSecretsInUrl(const QString &url)
{
    static const QRegularExpression secretValue(QStringLiteral("([?&](?:pin|response|cnonce|newpassword|activationcode)=)[^&#]*"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString masked = url;
    masked.replace(secretValue, QStringLiteral("\\1****"));
    return masked;
}
