#pragma once

#include "core/activity_log.h"

#include <QDate>
#include <QFile>

#include <functional>

// What the day logs hold since yesterday: a test that runs across midnight finds its lines in two files.
inline QString DayLogText(const std::function<QString(const QDate &)> &pathOfDay)
{
    QString text;
    const QDate today = QDate::currentDate();
    for (const QDate &day : {today.addDays(-1), today}) {
        QFile file(pathOfDay(day));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

inline QString DayLogText(const ActivityLog &log)
{
    return DayLogText([&log](const QDate &day) { return log.dayFilePath(day); });
}

// The day logs in a folder of the program's, by their names.
inline QString DayLogText(const QString &folder)
{
    return DayLogText([&folder](const QDate &day) {
        return folder + QLatin1Char('/') + day.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".log");
    });
}
