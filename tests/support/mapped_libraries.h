#pragma once

#include <QFile>
#include <QStringList>

// The files mapped into this process (shared libraries among them) whose file name contains the text.
inline QStringList mappedLibraries(const QString &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(the maps cannot be read)")};
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line.mid(line.indexOf('/')));
        if (line.contains('/') && path.section(QLatin1Char('/'), -1).contains(name) && !found.contains(path))
            found << path;
    }
    return found;
}
