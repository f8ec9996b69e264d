#pragma once

#include <QString>
#include <QStringList>

// The list position to select for a saved device name: the name's own when it is listed (exactly, case and
// all), else the first; -1 for an empty list.
inline int SavedDevicePosition(const QStringList &names, const QString &saved)
{
    if (names.isEmpty())
        return -1;
    const int at = names.indexOf(saved);
    return at < 0 ? 0 : at;
}
