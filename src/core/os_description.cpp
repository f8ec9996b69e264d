/*
 * Joins Qt's kernel type with the first three numbers of the kernel release, putting "0" for each
 * number that is missing.
 */
#include "os_description.h"

#include <QRegularExpression>
#include <QSysInfo>

QString GetOsDescription()
{
    // Keep the leading numbers of the kernel release ("6.1.0-18-amd64" gives 6.1.0).
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = numbers.match(QSysInfo::kernelVersion());
    QStringList parts{QSysInfo::kernelType()};
    // A release "5.15-rc2" has no third number and gives linux.5.15.0; a release with no leading
    // digits gives three zeros.
    for (int i = 1; i <= 3; ++i)
        parts << (match.captured(i).isEmpty() ? QStringLiteral("0") : match.captured(i));
    return parts.join(QLatin1Char('.'));
}
