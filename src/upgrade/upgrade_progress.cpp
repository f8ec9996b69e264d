/*
 * Builds the progress label from byte counts, dividing by 1024 or by 1048576.
 */
#include "upgrade_progress.h"

#include <cmath>

QString UpgradeProgressText(qint64 received, qint64 announced)
{
    constexpr double mebibyte = 1048576.0;
    // Example: 1048575 bytes is 1023.999 KB and shows "1024 KB Of"; 1048576 shows "1.00 MB Of".
    const QString count =
        received > 1048575
            ? QString::number(static_cast<double>(received) / mebibyte, 'f', 2) + QStringLiteral(" MB Of ")
            : QString::number(static_cast<qint64>(std::nearbyint(static_cast<double>(received) / 1024.0))) +
                  QStringLiteral(" KB Of ");
    return count + QString::number(static_cast<double>(announced) / mebibyte, 'f', 2) +
           QStringLiteral(" MB Downloaded");
}
