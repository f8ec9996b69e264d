/*
 * Formats the three linked version numbers as dotted decimal text.
 */
#include "app_version.h"

QString AppVersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(QUORVANE_VERSION_MAJOR)
        .arg(QUORVANE_VERSION_MINOR)
        .arg(QUORVANE_VERSION_PATCH);
}
