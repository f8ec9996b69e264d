/*
 * Keeps the table LoadTimeZones builds in a binary file and reuses it while a stamp of its sources
 * still matches. LoadTimeZonesCached computes the stamp and tries readCache. Otherwise it builds
 * the table and hands it to writeCache. Both sides use the same header, field order and stream
 * version, so a change to one must be made to the other.
 */
#include "time_zone_cache.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr quint32 cacheMagic = 0x51565a54; // "QVZT"
constexpr quint32 cacheFormat = 1;

// What the table was built from: the database's files, the year of the rules and the Qt version.
QString sourceStamp(const QString &keyPath, int year)
{
    // Joined with "|": the year, the Qt version, then the size and modification time in
    // milliseconds of each file. A change in any of them makes a cached file stop matching.
    QStringList parts{QString::number(year), QString::fromLatin1(qVersion())};
    for (const char *name : {"tzdata.zi", "zone1970.tab", "zone.tab"}) {
        const QFileInfo info(keyPath + QLatin1Char('/') + QLatin1String(name));
        parts << QString::number(info.size()) << QString::number(info.lastModified().toMSecsSinceEpoch());
    }
    return parts.join(QLatin1Char('|'));
}

QDataStream &operator<<(QDataStream &out, const SystemTime &t)
{
    return out << t.wYear << t.wMonth << t.wDayOfWeek << t.wDay << t.wHour << t.wMinute << t.wSecond << t.wMilliseconds;
}

QDataStream &operator>>(QDataStream &in, SystemTime &t)
{
    return in >> t.wYear >> t.wMonth >> t.wDayOfWeek >> t.wDay >> t.wHour >> t.wMinute >> t.wSecond >> t.wMilliseconds;
}

bool readCache(const QString &cacheFile, const QString &stamp, TimeZoneTable &table)
{
    QFile file(cacheFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    // A fixed stream version keeps the encoding the same whichever Qt runs.
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint32 format = 0;
    QString storedStamp;
    qint32 count = 0;
    in >> magic >> format >> storedStamp >> count;
    // A header that failed to read, a different format or stamp, or a count outside 1 to 10000
    // rejects the file before any record is read.
    if (in.status() != QDataStream::Ok || magic != cacheMagic || format != cacheFormat || storedStamp != stamp ||
        count <= 0 || count > 10000)
        return false;
    TimeZoneTable read;
    read.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        TimeZoneRecord r;
        in >> r.Bias >> r.StandardBias >> r.DaylightBias >> r.StandardDate >> r.DaylightDate >> r.Display >> r.Std >>
            r.Dlt >> r.MapID;
        read << r;
    }
    // A short read or trailing bytes reject the whole file. The caller's table is replaced only
    // after every record has been read.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    table = read;
    return true;
}

void writeCache(const QString &cacheFile, const QString &stamp, const TimeZoneTable &table)
{
    // QSaveFile writes to a temporary file and replaces the cache only on commit, so an
    // interrupted write leaves the old cache whole. Write failures are not reported.
    QDir().mkpath(QFileInfo(cacheFile).absolutePath());
    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_4);
    out << cacheMagic << cacheFormat << stamp << static_cast<qint32>(table.size());
    for (const TimeZoneRecord &r : table)
        out << r.Bias << r.StandardBias << r.DaylightBias << r.StandardDate << r.DaylightDate << r.Display << r.Std
            << r.Dlt << r.MapID;
    file.commit();
}

} // namespace

bool LoadTimeZonesCached(const QString &keyPath, TimeZoneTable &table, int year, const QString &cacheFile)
{
    const QString stamp = sourceStamp(keyPath, year);
    // The cache is read only when the database is present and a cache file is named. An empty name
    // turns off both reading and writing.
    if (HasTimeZoneDatabase(keyPath) && !cacheFile.isEmpty() && readCache(cacheFile, stamp, table))
        return true;
    // A failed build returns false and writes nothing, leaving any existing cache file as it was.
    if (!LoadTimeZones(keyPath, table, year))
        return false;
    if (!cacheFile.isEmpty())
        writeCache(cacheFile, stamp, table);
    return true;
}
