#include "core/launcher_reaper.h"

#include <QFile>
#include <QFileInfo>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The executable a process runs, as the kernel names it ("" when it is not ours to read).
QString executableOf(const char *pid)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%s/exe", pid);
    char target[PATH_MAX];
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, static_cast<int>(length))) : QString();
}

} // namespace

// Linux: walk /proc. Only processes that this user owns and whose executable is our launcher are ended,
// never one that merely shares a name. Plain system calls: this runs on every start, before the first window.
int EndRunningLaunchers(const QString &launcherPath)
{
    if (launcherPath.isEmpty())
        return 0;
    const QString wanted = QFileInfo(launcherPath).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    const std::unique_ptr<DIR, int (*)(DIR *)> proc(opendir("/proc"), closedir);
    if (!proc)
        return 0;
    const uid_t me = getuid();
    const pid_t self = getpid();
    int ended = 0;
    while (const dirent *entry = readdir(proc.get())) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self)
            continue;
        struct stat owner {};
        if (fstatat(dirfd(proc.get()), entry->d_name, &owner, 0) != 0 || owner.st_uid != me)
            continue;
        QString exe = executableOf(entry->d_name);
        // A launcher whose file was replaced by an upgrade still runs from the old, deleted file.
        static const QString deleted = QStringLiteral(" (deleted)");
        if (exe.endsWith(deleted))
            exe.chop(deleted.size());
        if (exe.isEmpty() || (exe != wanted && QFileInfo(exe).canonicalFilePath() != wanted))
            continue;
        if (kill(static_cast<pid_t>(pid), SIGKILL) == 0)
            ++ended;
    }
    return ended;
}
