#pragma once

#include <QString>

// The program's version as major.minor.revision, each in decimal without leading zeros.
inline QString AppVersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(QUORVANE_VERSION_MAJOR)
        .arg(QUORVANE_VERSION_MINOR)
        .arg(QUORVANE_VERSION_PATCH);
}
