#include "file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

void DeleteFileIfExists(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    QFile file(path);
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();
}

bool FileExistsInFolder(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return false;
    const QFileInfo info(QDir(folder), fileName);
    return info.isFile() && info.fileName() == fileName;
}

QString ProgramFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString GetAppDataFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

QString PrivateTempFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        return {};
    const QString folder = cache + QStringLiteral("/tmp");
    if (!QDir().mkpath(folder))
        return {};
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(folder, privateMode))
        return {};
    const QFileInfo info(folder);
    if (info.isSymLink() || info.ownerId() != QFileInfo(cache).ownerId())
        return {};
    return folder;
}
