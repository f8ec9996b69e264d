#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ActivityLog;

// A transition date in the platform's SYSTEMTIME form. wYear 0 is a recurring rule: wDay 1 to 5 is the week
// (5 = the last such weekday) and wDayOfWeek the weekday (0 = Sunday); otherwise a fixed day of the month.
struct SystemTime {
    quint16 wYear = 0;
    quint16 wMonth = 0;
    quint16 wDayOfWeek = 0;
    quint16 wDay = 0;
    quint16 wHour = 0;
    quint16 wMinute = 0;
    quint16 wSecond = 0;
    quint16 wMilliseconds = 0;
};

// One zone: biases in minutes to add to local time to get UTC, and when daylight time begins and ends.
struct TimeZoneRecord {
    qint32 Bias = 0;
    qint32 StandardBias = 0;
    qint32 DaylightBias = 0;
    SystemTime StandardDate;
    SystemTime DaylightDate;
    QString Display;
    QString Std;
    QString Dlt;
    QString MapID;
};

using TimeZoneTable = QList<TimeZoneRecord>;

// Where the tz database lives: $TZDIR, else /usr/share/zoneinfo.
QString TimeZoneDatabasePath();

// True when keyPath holds a tz database.
bool HasTimeZoneDatabase(const QString &keyPath);
// Fills the table from the tz database at keyPath, one record per Windows zone name, in name order, with the
// rules of the given year. False when the database is missing or holds no zone.
bool LoadTimeZones(const QString &keyPath, TimeZoneTable &table, int year);

// Orders display names by the whole hours of their "(GMT+hh:mm)" prefix; equal keys keep their order.
void SortZoneNames(QStringList &names);

// Local time in the zone for a UTC date-time. Date-times here are plain wall-clock values carried as UTC.
QDateTime UtcToZoneTime(const QDateTime &utc, const TimeZoneRecord &zone);
bool IsDaylightTime(const QDateTime &localTime, const TimeZoneRecord &zone);
// The n-th weekday (0 = Sunday) of the month, or the last one when the month has fewer; a null date when
// there is none.
QDate NthWeekdayOfMonth(int year, int month, int weekday, int n);

// The start-up choice of zone: settles timeZoneSetting (first run: the display name of "GMT Standard Time"),
// and gives the sorted display names with the position to select.
struct ZoneList {
    QStringList names;
    int selected = 0;
};
ZoneList PrepareZoneList(const TimeZoneTable &table, QString &timeZoneSetting, const ActivityLog &log);

// The first record with that display name, or null.
const TimeZoneRecord *FindZoneByDisplay(const TimeZoneTable &table, const QString &display);
