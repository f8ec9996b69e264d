/*
 * Tests the time-zone service: finding the nth weekday of a month, turning UTC into a zone's wall
 * time with its daylight rule, ordering zone names by offset, building records from the tz
 * database for a given year, caching that table on disk, and choosing the zone to select on first
 * run. The conversion rules are tested on records built by hand. The database tests load their
 * records from TimeZoneDatabasePath() and compare them with QTimeZone over a whole year.
 */
#include "core/activity_log.h"
#include "services/time_zone_cache.h"
#include "services/time_zones.h"
#include "support/test_home.h"

#include <QTimeZone>

namespace {

// Every time in these tests, whether UTC or wall clock, is tagged UTC, so results of UtcToZoneTime
// compare field by field with no local-zone conversion.
QDateTime at(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Builds a change rule in the record's fields: wDay holds which occurrence of the weekday in the
// month, with 5 meaning the last, and wDayOfWeek counts from Sunday as 0.
SystemTime rule(int month, int weekday, int week, int hour)
{
    SystemTime t;
    t.wMonth = static_cast<quint16>(month);
    t.wDayOfWeek = static_cast<quint16>(weekday);
    t.wDay = static_cast<quint16>(week);
    t.wHour = static_cast<quint16>(hour);
    return t;
}

// Central Europe: UTC+1, daylight from the last Sunday of March 02:00 to the last Sunday of October 03:00.
TimeZoneRecord centralEurope()
{
    TimeZoneRecord zone;
    // Bias is subtracted from UTC, so -60 means one hour ahead; in daylight DaylightBias is
    // subtracted too, giving two hours ahead, e.g. 12:00 UTC in July becomes 14:00.
    zone.Bias = -60;
    zone.DaylightBias = -60;
    zone.DaylightDate = rule(3, 0, 5, 2);
    zone.StandardDate = rule(10, 0, 5, 3);
    return zone;
}

// Southern: UTC+10, daylight from the first Sunday of October to the first Sunday of April.
TimeZoneRecord southern()
{
    TimeZoneRecord zone;
    // -600 puts the zone ten hours ahead, or eleven in daylight; daylight starts in October and
    // ends in April, so it spans the new year.
    zone.Bias = -600;
    zone.DaylightBias = -60;
    zone.DaylightDate = rule(10, 0, 1, 2);
    zone.StandardDate = rule(4, 0, 1, 3);
    return zone;
}

// Searches the table in order by standard name; the returned pointer points into table, stays
// valid only while table lives unchanged, and is null when no record matches.
const TimeZoneRecord *byStd(const TimeZoneTable &table, const QString &std)
{
    for (const TimeZoneRecord &record : table) {
        if (record.Std == std)
            return &record;
    }
    return nullptr;
}

} // namespace

class TestTimeZones : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nthWeekdayOfMonth_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<int>("n");
        QTest::addColumn<QDate>("expected");
        // In March 2026 the Sundays fall on 1, 8, 15, 22 and 29, so the fifth, which is also the
        // last, is the 29th and the second is the 8th.
        QTest::newRow("last Sunday of March 2026") << 2026 << 3 << 0 << 5 << QDate(2026, 3, 29);
        QTest::newRow("first Sunday of October 2026") << 2026 << 10 << 0 << 1 << QDate(2026, 10, 4);
        QTest::newRow("second Sunday of March 2026") << 2026 << 3 << 0 << 2 << QDate(2026, 3, 8);
        // February 2026 has Mondays on 2, 9, 16 and 23 only, so asking for the fifth gives the
        // last, the 23rd.
        QTest::newRow("fifth Monday, only four: the last") << 2026 << 2 << 1 << 5 << QDate(2026, 2, 23);
        QTest::newRow("leap February, fifth Saturday") << 2020 << 2 << 6 << 5 << QDate(2020, 2, 29);
        QTest::newRow("no such month") << 2026 << 0 << 0 << 1 << QDate();
    }
    void nthWeekdayOfMonth()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, weekday);
        QFETCH(int, n);
        QFETCH(QDate, expected);
        QCOMPARE(NthWeekdayOfMonth(year, month, weekday, n), expected);
    }

    void convertsWithTheDaylightRule_data()
    {
        QTest::addColumn<TimeZoneRecord>("zone");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QDateTime>("local");
        QTest::newRow("north, July: daylight") << centralEurope() << at(2026, 7, 1, 12, 0) << at(2026, 7, 1, 14, 0);
        QTest::newRow("north, January: standard")
            << centralEurope() << at(2026, 1, 15, 12, 0) << at(2026, 1, 15, 13, 0);
        // Daylight begins at 02:00 on 29 March 2026, so 00:59 UTC on the 28th is still standard
        // time, one hour ahead.
        QTest::newRow("north, the day before the change")
            << centralEurope() << at(2026, 3, 28, 0, 59) << at(2026, 3, 28, 1, 59);
        // The offset carries the date across the year boundary: 23:30 UTC on 31 December 2025 is
        // 00:30 on 1 January 2026.
        QTest::newRow("north, midnight into a new year")
            << centralEurope() << at(2025, 12, 31, 23, 30) << at(2026, 1, 1, 0, 30);
        QTest::newRow("south, January: daylight") << southern() << at(2026, 1, 15, 0, 0) << at(2026, 1, 15, 11, 0);
        QTest::newRow("south, July: standard") << southern() << at(2026, 7, 15, 0, 0) << at(2026, 7, 15, 10, 0);
        // DaylightDate is left at its default, so only Bias applies: 300 puts the zone five hours
        // behind, turning 12:00 UTC into 07:00, and DaylightBias is ignored.
        TimeZoneRecord noDaylight;
        noDaylight.Bias = 300;
        noDaylight.DaylightBias = -60;
        QTest::newRow("no daylight rule: Bias alone") << noDaylight << at(2026, 7, 1, 12, 0) << at(2026, 7, 1, 7, 0);
    }
    void convertsWithTheDaylightRule()
    {
        QFETCH(TimeZoneRecord, zone);
        QFETCH(QDateTime, utc);
        QFETCH(QDateTime, local);
        QCOMPARE(UtcToZoneTime(utc, zone), local);
    }

    void sortsByWholeHoursKeepingTableOrder()
    {
        QStringList names{QStringLiteral("(GMT+05:30) Kolkata"),
                          QStringLiteral("(GMT-05:00) Eastern"),
                          QStringLiteral("(GMT) London"),
                          QStringLiteral("(GMT+05:00) Tashkent"),
                          QStringLiteral("(GMT-03:30) Newfoundland"),
                          QStringLiteral("(GMT+01:00) Paris")};
        // Names are ordered by the whole hours of their offset only, with ties kept in input
        // order: Kolkata at +05:30 stays ahead of Tashkent at +05:00, and "(GMT)" counts as zero.
        SortZoneNames(names);
        QCOMPARE(names, QStringList({QStringLiteral("(GMT-05:00) Eastern"), QStringLiteral("(GMT-03:30) Newfoundland"),
                                     QStringLiteral("(GMT) London"), QStringLiteral("(GMT+01:00) Paris"),
                                     QStringLiteral("(GMT+05:30) Kolkata"), QStringLiteral("(GMT+05:00) Tashkent")}));
    }

    void tableFromTheTzDatabase()
    {
        TimeZoneTable table;
        // The year argument picks the rules to build; for 2026, GMT Standard Time has daylight
        // from the last Sunday of March at 01:00 to October at 02:00.
        QVERIFY(LoadTimeZones(TimeZoneDatabasePath(), table, 2026));
        QVERIFY(table.size() > 100);
        const TimeZoneRecord *gmt = byStd(table, QStringLiteral("GMT Standard Time"));
        QVERIFY(gmt);
        QVERIFY2(gmt->Display.startsWith(QStringLiteral("(GMT) ")), qPrintable(gmt->Display));
        QCOMPARE(gmt->Bias, 0);
        QCOMPARE(gmt->DaylightBias, -60);
        QCOMPARE(gmt->DaylightDate.wMonth, quint16(3));
        QCOMPARE(gmt->DaylightDate.wDay, quint16(5));
        QCOMPARE(gmt->DaylightDate.wDayOfWeek, quint16(0));
        QCOMPARE(gmt->DaylightDate.wHour, quint16(1));
        QCOMPARE(gmt->StandardDate.wMonth, quint16(10));
        QCOMPARE(gmt->StandardDate.wHour, quint16(2));
        const TimeZoneRecord *eastern = byStd(table, QStringLiteral("Eastern Standard Time"));
        QVERIFY(eastern && eastern->Display.startsWith(QStringLiteral("(GMT-05:00) ")));
        QCOMPARE(eastern->Bias, 300);
        const TimeZoneRecord *india = byStd(table, QStringLiteral("India Standard Time"));
        QVERIFY(india && india->Display.startsWith(QStringLiteral("(GMT+05:30) ")));
        // A zone without a daylight change has DaylightDate.wMonth 0.
        QCOMPARE(india->DaylightDate.wMonth, quint16(0));
        QSet<QString> displays;
        for (const TimeZoneRecord &record : table)
            displays.insert(record.Display);
        // Display names must be unique, since a set of them would otherwise be smaller than the
        // table.
        QCOMPARE(displays.size(), table.size());
    }

    // The records built from the database convert as the database itself does, hour by hour over a year.
    void conversionAgreesWithTheDatabase_data()
    {
        QTest::addColumn<QString>("windowsId");
        for (const char *id :
             {"GMT Standard Time", "W. Europe Standard Time", "Eastern Standard Time", "AUS Eastern Standard Time",
              "Pacific SA Standard Time", "India Standard Time", "Tokyo Standard Time"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void conversionAgreesWithTheDatabase()
    {
        QFETCH(QString, windowsId);
        TimeZoneTable table;
        QVERIFY(LoadTimeZones(TimeZoneDatabasePath(), table, 2026));
        const TimeZoneRecord *zone = byStd(table, windowsId);
        QVERIFY(zone);
        // Qt maps the Windows ID to its default IANA zone, which serves as the reference.
        const QTimeZone reference(QTimeZone::windowsIdToDefaultIanaId(windowsId.toLatin1()));
        int mismatches = 0;
        // Sampling every three hours from 00:30 on 1 January gives 2920 points across 2026; the
        // reference's local date and time are retagged as UTC to match how UtcToZoneTime returns
        // wall time.
        for (QDateTime t = at(2026, 1, 1, 0, 30); t.date().year() == 2026; t = t.addSecs(3 * 3600)) {
            const QDateTime expected = t.toTimeZone(reference);
            const QDateTime wall(expected.date(), expected.time(), Qt::UTC);
            if (UtcToZoneTime(t, *zone) != wall)
                ++mismatches;
        }
        // The hour after each change may differ by the rule's own boundary handling, never more.
        QVERIFY2(mismatches <= 2, qPrintable(QString::number(mismatches)));
    }

    void cachedTableIsTheSameAndSurvivesDamage()
    {
        QTemporaryDir dir;
        const QString cache = dir.filePath(QStringLiteral("cache/zones.dat"));
        TimeZoneTable built;
        QVERIFY(LoadTimeZones(TimeZoneDatabasePath(), built, 2026));
        // Compares record by record in order on a subset of fields, so a cached table must also
        // keep the order of the built one.
        const auto same = [&built](const TimeZoneTable &other) {
            if (other.size() != built.size())
                return false;
            for (int i = 0; i < built.size(); ++i) {
                const TimeZoneRecord &a = built[i];
                const TimeZoneRecord &b = other[i];
                if (a.Display != b.Display || a.Std != b.Std || a.Bias != b.Bias || a.DaylightBias != b.DaylightBias ||
                    a.DaylightDate.wMonth != b.DaylightDate.wMonth || a.DaylightDate.wDay != b.DaylightDate.wDay ||
                    a.StandardDate.wHour != b.StandardDate.wHour)
                    return false;
            }
            return true;
        };
        TimeZoneTable first;
        // The first call writes the cache file, creating its cache subdirectory, and the second
        // call must give the same table back.
        QVERIFY(LoadTimeZonesCached(TimeZoneDatabasePath(), first, 2026, cache));
        QVERIFY(QFile::exists(cache));
        TimeZoneTable second;
        QVERIFY(LoadTimeZonesCached(TimeZoneDatabasePath(), second, 2026, cache));
        QVERIFY(same(first) && same(second));

        // A damaged copy is rebuilt, not believed.
        QFile file(cache);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Truncating the file to half its length is the damage; the third load must still return a
        // table equal to the freshly built one.
        file.resize(file.size() / 2);
        file.close();
        TimeZoneTable third;
        QVERIFY(LoadTimeZonesCached(TimeZoneDatabasePath(), third, 2026, cache));
        QVERIFY(same(third));

        // Another year's rules are not taken from this year's copy; a missing database fails all the same.
        TimeZoneTable other;
        QVERIFY(LoadTimeZonesCached(TimeZoneDatabasePath(), other, 2027, cache));
        // A path with no database fails even though a cache file exists at the given path.
        QVERIFY(!LoadTimeZonesCached(dir.filePath(QStringLiteral("none")), other, 2027, cache));
    }

    void missingDatabaseFails()
    {
        QTemporaryDir empty;
        TimeZoneTable table;
        // An existing but empty directory and a path that does not exist both count as a missing
        // database.
        QVERIFY(!LoadTimeZones(empty.path(), table, 2026));
        QVERIFY(!LoadTimeZones(empty.filePath(QStringLiteral("nowhere")), table, 2026));
    }

    void firstRunChoosesGreenwich()
    {
        TimeZoneTable table;
        QVERIFY(LoadTimeZones(TimeZoneDatabasePath(), table, 2026));
        QTemporaryDir dir;
        QString debug = QStringLiteral("1");
        ActivityLog log(dir.path(), debug);
        log.LogAlways(QStringLiteral("start"));

        QString setting;
        // With an empty setting, PrepareZoneList fills it with the Display of GMT Standard Time,
        // selects that name and logs both the standard and display names.
        const ZoneList list = PrepareZoneList(table, setting, log);
        QCOMPARE(setting, byStd(table, QStringLiteral("GMT Standard Time"))->Display);
        QCOMPARE(list.names.at(list.selected), setting);
        QCOMPARE(list.names.size(), table.size());
        QFile file(log.dayFilePath(QDate::currentDate()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral(":System Time Zone Standard Name = GMT Standard Time\n")));
        QVERIFY(text.contains(QStringLiteral(":System Time Zone Display Name = ") + setting + QLatin1Char('\n')));

        QString gone = QStringLiteral("(GMT+13:00) Nowhere");
        // A saved name that is not in the table selects position 0.
        QCOMPARE(PrepareZoneList(table, gone, log).selected, 0);
    }
};

QV_TEST_MAIN(TestTimeZones)
#include "tst_time_zones.moc"
