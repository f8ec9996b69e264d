#include "core/launcher_reaper.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

// Linux: walk /proc. Only processes that this user owns and whose executable is our launcher are ended,
// never one that merely shares a name.
int EndRunningLaunchers(const QString &launcherPath)
{
    if (launcherPath.isEmpty())
        return 0;
    const QString wanted = QFileInfo(launcherPath).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    const uid_t me = getuid();
    const pid_t self = getpid();
    int ended = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric || pid == self)
            continue;
        const QString procDir = QStringLiteral("/proc/") + entry;
        if (QFileInfo(procDir).ownerId() != me)
            continue;
        QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
        // A launcher whose file was replaced by an upgrade still runs from the old, deleted file.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        if (exe.isEmpty() || (exe != wanted && QFileInfo(exe).canonicalFilePath() != wanted))
            continue;
        if (kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}
