#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <malloc.h>

// What this process holds, read from /proc. Memory freed to the allocator is handed back first, so that what is
// counted is what is still held.
struct Holdings {
    double residentMb = 0;
    int threads = 0;
    int descriptors = 0;
};

inline Holdings holdings()
{
    malloc_trim(0);
    Holdings now;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                now.residentMb = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    now.threads =
        static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    now.descriptors =
        static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
    return now;
}

// The resident memory of each mapped file (shared libraries among them) and of the anonymous mappings, in kB,
// largest first.
inline QList<QPair<QString, qint64>> residentByMapping()
{
    QHash<QString, qint64> kb;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    QString current;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.at(0).contains('-') && !line.startsWith("Rss")) {
            current = fields.size() >= 6 ? QString::fromUtf8(fields.at(5)) : QStringLiteral("[anonymous]");
        } else if (line.startsWith("Rss:")) {
            kb[current] += fields.value(1).toLongLong();
        }
    }
    QList<QPair<QString, qint64>> sorted;
    for (auto it = kb.cbegin(); it != kb.cend(); ++it)
        sorted.append({it.key(), it.value()});
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return sorted;
}

// The shared libraries mapped into the process.
inline QStringList mappedLibraries()
{
    QStringList libraries;
    for (const auto &[path, kb] : residentByMapping()) {
        if (path.contains(QLatin1String(".so")))
            libraries << path;
    }
    return libraries;
}
