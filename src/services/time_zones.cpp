/*
 * Builds a table of Windows-style zone records from the tz database through Qt's zone support, and
 * answers questions from that table. LoadTimeZones picks one IANA zone for each Windows name.
 * recordFor turns each zone's transitions in one year into a bias, a daylight bias and recurring
 * SYSTEMTIME rules. IsDaylightTime and UtcToZoneTime then work only from those records, never from
 * QTimeZone, on wall-clock values carried as UTC. PrepareZoneList and SortZoneNames give the
 * display names in offset order with the saved one selected.
 */
#include "time_zones.h"

#include "core/activity_log.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <map>

namespace {

// At most this many city names go into a display name, and the default zone's city comes first.
constexpr int maxPlacesInName = 4;

// Wall-clock values are carried as UTC so that adding seconds and comparing are never shifted by a
// local daylight change.
QDateTime naive(const QDate &date, const QTime &time = QTime(0, 0))
{
    return QDateTime(date, time, Qt::UTC);
}

// The recurring rule that gives this local date every year: the n-th (or last) weekday of its month.
SystemTime recurringRule(const QDateTime &local)
{
    const QDate date = local.date();
    SystemTime rule;
    rule.wMonth = static_cast<quint16>(date.month());
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday); % 7 turns Sunday into the 0 that SYSTEMTIME
    // uses.
    rule.wDayOfWeek = static_cast<quint16>(date.dayOfWeek() % 7);
    // Any day in the month's last seven days becomes 5, "the last". Example: 31 March is 31+7 >
    // 31, so 5. Example: the 10th gives (10-1)/7+1 = 2, the second such weekday.
    rule.wDay = static_cast<quint16>(date.day() + 7 > date.daysInMonth() ? 5 : (date.day() - 1) / 7 + 1);
    rule.wHour = static_cast<quint16>(local.time().hour());
    rule.wMinute = static_cast<quint16>(local.time().minute());
    rule.wSecond = static_cast<quint16>(local.time().second());
    return rule;
}

// Seconds below a whole minute are dropped. Example: -18000 gives 300 minutes, so "(GMT-05:00)".
// Example: 19800 gives "(GMT+05:30)".
QString offsetText(int seconds)
{
    if (seconds == 0)
        return QStringLiteral("(GMT)");
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("(GMT%1%2:%3)")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Collects the cities of every IANA id that Qt lists for the Windows name, with the default id
// first. Each city is the part after the id's last slash, with underscores turned into spaces. Ids
// starting with GMT or UTC all collapse into one "Coordinated Universal Time", and a repeated city
// is kept only once.
QString placeNames(const QByteArray &windowsId, const QByteArray &defaultIana)
{
    QStringList places;
    QList<QByteArray> ids = QTimeZone::windowsIdToIanaIds(windowsId);
    ids.removeAll(defaultIana);
    ids.prepend(defaultIana);
    for (const QByteArray &id : ids) {
        QString city = QString::fromLatin1(id.mid(id.lastIndexOf('/') + 1)).replace(QLatin1Char('_'), QLatin1Char(' '));
        if (city.startsWith(QLatin1String("GMT")) || city == QLatin1String("UTC"))
            city = QStringLiteral("Coordinated Universal Time");
        if (!places.contains(city))
            places << city;
        if (places.size() == maxPlacesInName)
            break;
    }
    return places.join(QStringLiteral(", "));
}

// The zone's record from its transitions in the given year. The period with the larger offset is daylight
// time, which also covers zones whose summer time is their standard time.
TimeZoneRecord recordFor(const QByteArray &windowsId, const QTimeZone &zone, int year)
{
    const QDateTime yearStart = naive(QDate(year, 1, 1));
    const QDateTime yearEnd = naive(QDate(year + 1, 1, 1));
    const QTimeZone::OffsetDataList transitions = zone.transitions(yearStart, yearEnd);

    TimeZoneRecord record;
    int standardOffset = zone.standardTimeOffset(yearStart);
    // Only a year with exactly two changes to different offsets gets a daylight rule. With none,
    // one or more changes, both dates keep month 0 and the standard offset at the start of the
    // year is used all year.
    if (transitions.size() == 2 && transitions[0].offsetFromUtc != transitions[1].offsetFromUtc) {
        const bool firstIsDaylight = transitions[0].offsetFromUtc > transitions[1].offsetFromUtc;
        const QTimeZone::OffsetData &daylight = firstIsDaylight ? transitions[0] : transitions[1];
        const QTimeZone::OffsetData &standard = firstIsDaylight ? transitions[1] : transitions[0];
        standardOffset = standard.offsetFromUtc;
        // Biases are the minutes to add to local time. Example: standard +3600 and daylight +7200
        // give DaylightBias -(7200-3600)/60 = -60, and Bias below -3600/60 = -60.
        record.DaylightBias = -(daylight.offsetFromUtc - standard.offsetFromUtc) / 60;
        // Each change is given in the local time that was in force just before it.
        record.DaylightDate = recurringRule(daylight.atUtc.toUTC().addSecs(standard.offsetFromUtc));
        // Example: with offsets +3600 and +7200, daylight starting at 01:00 UTC gives a rule at
        // 02:00, and standard time starting at 01:00 UTC gives 03:00.
        record.StandardDate = recurringRule(standard.atUtc.toUTC().addSecs(daylight.offsetFromUtc));
    }
    record.Bias = -standardOffset / 60;
    const QByteArray iana = zone.id();
    // The display name starts with the standard offset, which is what SortZoneNames orders by.
    record.Display = offsetText(standardOffset) + QLatin1Char(' ') + placeNames(windowsId, iana);
    record.Std = QString::fromLatin1(windowsId);
    // Example: "GMT Standard Time" gives "GMT Daylight Time". A name without "Standard" stays the
    // same.
    record.Dlt = QString(record.Std).replace(QLatin1String("Standard"), QLatin1String("Daylight"));
    return record;
}

// The old names that the database keeps as links to current ones ("L target alias" lines of tzdata.zi).
QList<std::pair<QByteArray, QByteArray>> zoneLinks(const QString &tzdataPath)
{
    // A file that cannot be opened gives no links, and the alias pass in LoadTimeZones then does
    // nothing. Only lines that start with L and split on single spaces into exactly three fields
    // count, so a link written with tabs or doubled spaces is skipped.
    QList<std::pair<QByteArray, QByteArray>> links;
    QFile file(tzdataPath);
    if (!file.open(QIODevice::ReadOnly))
        return links;
    const QByteArray data = file.readAll();
    for (qsizetype start = 0; start < data.size();) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        if (data.at(start) == 'L') {
            const QList<QByteArray> parts = data.mid(start, end - start).trimmed().split(' ');
            if (parts.size() == 3)
                links.append({parts[1], parts[2]});
        }
        start = end + 1;
    }
    return links;
}

// Reads signed whole hours from the six characters after "(GMT". Example: "(GMT-05:00)" gives -5.
// Example: "(GMT+05:30)" gives 5, because digits stop at the colon. Example: "(GMT) ..." gives 0,
// because no sign or digit comes first.
int zoneNameKey(const QString &name)
{
    const QString part = name.mid(4, 6).trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < part.size() && (part[i] == QLatin1Char('-') || part[i] == QLatin1Char('+')))
        negative = part[i++] == QLatin1Char('-');
    int value = 0;
    for (; i < part.size() && part[i].isDigit(); ++i)
        value = value * 10 + part[i].digitValue();
    return negative ? -value : value;
}

// A rule with wYear set is a fixed day of the month; otherwise it is the n-th weekday. An
// impossible date gives an invalid QDateTime, which IsDaylightTime treats as no daylight time.
QDateTime transitionInstant(int year, const SystemTime &rule)
{
    const QDate date = rule.wYear != 0 ? QDate(year, rule.wMonth, rule.wDay)
                                       : NthWeekdayOfMonth(year, rule.wMonth, rule.wDayOfWeek, rule.wDay);
    if (!date.isValid())
        return {};
    return naive(date).addSecs(rule.wHour * 3600 + rule.wMinute * 60 + rule.wSecond);
}

} // namespace

QString TimeZoneDatabasePath()
{
    const QString configured = qEnvironmentVariable("TZDIR");
    // An empty TZDIR counts as unset.
    return configured.isEmpty() ? QStringLiteral("/usr/share/zoneinfo") : configured;
}

bool HasTimeZoneDatabase(const QString &keyPath)
{
    // Any one of the three index files is enough.
    return QFileInfo::exists(keyPath + QStringLiteral("/tzdata.zi")) ||
           QFileInfo::exists(keyPath + QStringLiteral("/zone1970.tab")) ||
           QFileInfo::exists(keyPath + QStringLiteral("/zone.tab"));
}

bool LoadTimeZones(const QString &keyPath, TimeZoneTable &table, int year)
{
    if (!HasTimeZoneDatabase(keyPath))
        return false;

    // One zone per Windows name, in name order. Looking a zone up in Qt's Windows table is a long scan, so
    // every zone that a found Windows name lists is marked done without one.
    std::map<QByteArray, QByteArray> zoneFor;
    QSet<QByteArray> covered;
    QSet<QByteArray> unmapped;
    // Returns false only for a zone that Qt cannot map to a Windows name. try_emplace keeps the
    // first IANA id found for each Windows name. Every id listed for that Windows name is then
    // marked covered, so later ids skip the lookup.
    const auto consider = [&zoneFor, &covered](const QByteArray &iana) {
        if (covered.contains(iana))
            return true;
        const QByteArray windowsId = QTimeZone::ianaIdToWindowsId(iana);
        if (windowsId.isEmpty())
            return false;
        zoneFor.try_emplace(windowsId, iana);
        const QList<QByteArray> listed = QTimeZone::windowsIdToIanaIds(windowsId);
        for (const QByteArray &id : listed)
            covered.insert(id);
        return true;
    };
    const QList<QByteArray> ianaIds = QTimeZone::availableTimeZoneIds();
    for (const QByteArray &iana : ianaIds) {
        if (!consider(iana))
            unmapped.insert(iana);
    }
    // Qt's table knows some zones only by an older name ("Asia/Calcutta"), which the database keeps as a
    // link to the current one.
    const QList<std::pair<QByteArray, QByteArray>> links = zoneLinks(keyPath + QStringLiteral("/tzdata.zi"));
    // An alias is tried only for a target that got no Windows name. It adds a zone only when its
    // Windows name has none yet.
    for (const auto &[target, alias] : links) {
        if (unmapped.contains(target))
            consider(alias);
    }
    // Each Windows name switches to Qt's default IANA id when that zone can be built here, so the
    // record and its place list start from the same zone. Otherwise the id found above stays.
    for (auto &[windowsId, iana] : zoneFor) {
        const QByteArray preferred = QTimeZone::windowsIdToDefaultIanaId(windowsId);
        if (QTimeZone::isTimeZoneIdAvailable(preferred) || QTimeZone(preferred).isValid())
            iana = preferred;
    }
    // The table is cleared only after the mapping is done. Records then follow std::map order,
    // which is the byte order of the Windows names.
    table.clear();
    for (const auto &[windowsId, iana] : zoneFor) {
        const QTimeZone zone(iana);
        // A zone that Qt cannot open is left out without notice.
        if (zone.isValid())
            table << recordFor(windowsId, zone, year);
    }
    // False also when the database was found but no zone could be built; the table is then empty.
    return !table.isEmpty();
}

void SortZoneNames(QStringList &names)
{
    // Keys are parsed again at every comparison. Names with the same whole hours, such as +05:00
    // and +05:30, keep their table order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return zoneNameKey(a) < zoneNameKey(b); });
}

// Walks days 1 to 31 and stops at the first invalid date, which is the month's end. found keeps
// the latest match, so asking for the fifth in a month with four such weekdays gives the fourth. A
// month without a valid day 1 gives a null date.
QDate NthWeekdayOfMonth(int year, int month, int weekday, int n)
{
    QDate found;
    int count = 0;
    for (int day = 1; day <= 31; ++day) {
        const QDate date(year, month, day);
        if (!date.isValid())
            break;
        if (date.dayOfWeek() % 7 == weekday) {
            found = date;
            if (++count == n)
                break;
        }
    }
    return found;
}

bool IsDaylightTime(const QDateTime &localTime, const TimeZoneRecord &zone)
{
    // A zone without a daylight rule carries month 0 in both dates: it is always on standard time.
    if (zone.DaylightDate.wMonth == 0 || zone.StandardDate.wMonth == 0)
        return false;
    const int year = localTime.date().year();
    const QDateTime daylightStart = transitionInstant(year, zone.DaylightDate);
    const QDateTime standardStart = transitionInstant(year, zone.StandardDate);
    if (!daylightStart.isValid() || !standardStart.isValid())
        return false;
    // When daylight time starts earlier in the year than it ends, daylight time lies strictly
    // between the two instants, so both instants themselves count as standard time.
    if (daylightStart < standardStart)
        return daylightStart < localTime && localTime < standardStart;
    // When daylight time starts later in the year than it ends, it wraps across the new year.
    // Example: a start in October and an end in April mean daylight time outside that span.
    return localTime < standardStart || localTime > daylightStart;
}

// The daylight reading is tried first and checked against the rules; otherwise the standard
// reading is returned. Example: Bias -60, DaylightBias -60 and 12:00 UTC give a candidate of 12:00
// + 120 min = 14:00. If 14:00 is daylight time it is the answer, else 13:00.
QDateTime UtcToZoneTime(const QDateTime &utc, const TimeZoneRecord &zone)
{
    const QDateTime wallClock = naive(utc.date(), utc.time());
    const QDateTime candidate = wallClock.addSecs(-60LL * (zone.Bias + zone.DaylightBias));
    if (IsDaylightTime(candidate, zone))
        return candidate;
    return wallClock.addSecs(-60LL * zone.Bias);
}

ZoneList PrepareZoneList(const TimeZoneTable &table, QString &timeZoneSetting, const ActivityLog &log)
{
    // Only an empty setting is changed. It becomes the Windows name, and then the display name of
    // any record with that Std; if none matches, the raw name stays.
    if (timeZoneSetting.isEmpty()) {
        timeZoneSetting = QStringLiteral("GMT Standard Time");
        log.LogDebug(QStringLiteral("System Time Zone Standard Name = ") + timeZoneSetting);
        for (const TimeZoneRecord &record : table) {
            if (record.Std == timeZoneSetting) {
                timeZoneSetting = record.Display;
                log.LogDebug(QStringLiteral("System Time Zone Display Name = ") + timeZoneSetting);
            }
        }
    }
    ZoneList list;
    for (const TimeZoneRecord &record : table)
        list.names << record.Display;
    SortZoneNames(list.names);
    // When nothing matches, selected stays 0, the first name after sorting. If two names are the
    // same, the last match wins.
    for (int i = 0; i < list.names.size(); ++i) {
        if (list.names[i] == timeZoneSetting)
            list.selected = i;
    }
    return list;
}

const TimeZoneRecord *FindZoneByDisplay(const TimeZoneTable &table, const QString &display)
{
    const auto it =
        std::find_if(table.begin(), table.end(), [&display](const TimeZoneRecord &r) { return r.Display == display; });
    // The pointer points into the table and is valid only while the table is not changed.
    return it == table.end() ? nullptr : &*it;
}
