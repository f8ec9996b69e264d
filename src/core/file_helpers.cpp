/*
 * Small file helpers on the user's standard Qt locations, plus the private temporary folder.
 * PrivateTempFolderPath only computes that folder's path under the generic cache folder,
 * PrivateTempFolder creates it, checks it and sets mode 0700, and IsPrivateFolder checks the same
 * properties again without changing anything.
 */
#include "file_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

void DeleteFileIfExists(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return;
    QFile file(path);
    // The owner's write bit is added first so that a read-only file can be removed too.
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    file.remove();
}

bool FileExistsInFolder(const QString &folder, const QString &fileName)
{
    // Only a bare name is checked; a name with a slash could point into another folder.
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
    // mkpath also succeeds when the folder already exists, so only a failed creation gives empty.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    return folder;
}

QString PrivateTempFolderPath()
{
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return generic.isEmpty() ? QString() : generic + QStringLiteral("/Quorvane/tmp");
}

QString PrivateTempFolder()
{
    const QString folder = PrivateTempFolderPath();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    // Never through a link, and only a folder of this user's is made private and used.
    struct stat info {};
    // lstat does not follow a link, so a link to a folder fails S_ISDIR, and a folder owned by
    // another user is refused before its mode is changed.
    if (lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return {};
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (!QFile::setPermissions(folder, privateMode))
        return {};
    return folder;
}

bool IsPrivateFolder(const QString &folder, QString &reason)
{
    struct stat info {};
    if (folder.isEmpty() || lstat(QFile::encodeName(folder).constData(), &info) != 0) {
        reason = QStringLiteral("The folder %1 does not exist").arg(folder);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    if (info.st_uid != getuid()) {
        reason = QStringLiteral("The folder %1 belongs to another user").arg(folder);
        return false;
    }
    // The 07777 mask keeps the permission bits and the setuid, setgid and sticky bits; only
    // exactly 0700 passes, so 0750 or 01700 fails.
    if ((info.st_mode & 07777) != 0700) {
        reason = QStringLiteral("The folder %1 is open to other users").arg(folder);
        return false;
    }
    return true;
}
