#pragma once

#include "core/activity_log.h"

#include <QDate>
#include <QFile>

// What the log holds today.
inline QString DayLogText(const ActivityLog &log)
{
    QFile file(log.dayFilePath(QDate::currentDate()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
