/*
 * Checks the downloaded installer against its signature and starts it. The folder must be private,
 * and both files are opened as this user's plain files without following links. The installer is
 * read once into a memfd while being hashed, and the hash is verified against the signature for
 * the given version. The memory is then sealed and spawned through /proc with "/S". Each failure
 * returns a message; an empty text means the process was spawned.
 */
#include "signed_installer.h"

#include "core/file_descriptor.h"
#include "core/file_helpers.h"
#include "core/installer_signature.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::size_t maxSignatureBytes = 4096;
// As the softphone: no installer comes near this size.
constexpr std::size_t maxInstallerBytes = std::size_t{1024} * 1024 * 1024;

QString systemError(const QString &what)
{
    // errno is read when this runs, so it is called straight after the failing system call.
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Opens a file of the private folder that is a plain file of this user, never through a link.
int openOwnFile(const QString &path, QString &error)
{
    // O_NOFOLLOW fails the open when the last component is a symbolic link, and O_CLOEXEC keeps
    // the descriptor from reaching the spawned installer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = systemError(QStringLiteral("The file %1 cannot be opened").arg(path));
        return -1;
    }
    struct stat info {};
    // fstat checks the descriptor that was actually opened, so the checks apply to the very file
    // that will be read, whatever the path names afterwards.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        ::close(fd);
        error = QStringLiteral("%1 is not a file of this user").arg(path);
        return -1;
    }
    return fd;
}

} // namespace

QString StartSignedInstaller(const QString &folder, const QString &publicKey, const QString &version)
{
    QString error;
    if (!IsPrivateFolder(folder, error))
        return error;
    const QString installerPath = folder + QLatin1Char('/') + QLatin1String(InstallerFileName);
    const FileDescriptor installer(openOwnFile(installerPath, error));
    if (!installer)
        return error;
    const FileDescriptor signatureFile(
        openOwnFile(folder + QLatin1Char('/') + QLatin1String(InstallerSignatureFileName), error));
    if (!signatureFile)
        return error;

    // The installer's one reading: copied into sealed memory and hashed on the way.
    const FileDescriptor memory(memfd_create(InstallerFileName, MFD_ALLOW_SEALING | MFD_CLOEXEC));
    if (!memory)
        return systemError(QStringLiteral("No memory for the installer"));
    installer_signature::Hasher hasher;
    // A 64 KiB buffer: both the hash and the copy receive the same bytes.
    std::array<char, 1 << 16> buffer{};
    std::size_t copied = 0;
    for (;;) {
        const ssize_t count = ::read(installer.get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return systemError(QStringLiteral("The installer cannot be read"));
        if (count == 0)
            break;
        copied += static_cast<std::size_t>(count);
        // The limit is checked before the bytes are hashed or written, so at most one buffer
        // beyond 1 GiB is read and none of it is kept.
        if (copied > maxInstallerBytes)
            return QStringLiteral("The installer is larger than any installer");
        // The hash covers exactly the bytes written into memory, so the verdict describes the
        // copy, not the file on disk.
        hasher.update(buffer.data(), static_cast<std::size_t>(count));
        if (!WriteAll(memory.get(), buffer.data(), static_cast<std::size_t>(count)))
            return systemError(QStringLiteral("No memory for the installer"));
    }
    // One byte more than the maximum: a signature file of 4097 bytes or more fills the buffer, its
    // size exceeds 4096, and an empty signature goes to verify instead. A failed read or an empty
    // file also gives an empty signature.
    std::string signature(maxSignatureBytes + 1, '\0');
    const ssize_t signatureSize = ::read(signatureFile.get(), signature.data(), signature.size());
    signature.resize(signatureSize > 0 ? static_cast<std::size_t>(signatureSize) : 0);
    const auto verdict = installer_signature::verify(publicKey.toStdString(), hasher.finish(), version.toStdString(),
                                                     signature.size() <= maxSignatureBytes ? signature : std::string());
    if (verdict != installer_signature::Verdict::Valid)
        return QString::fromUtf8(installer_signature::describe(verdict));
    // Sealing after a valid verdict forbids any shrinking, growing or writing, and forbids
    // changing the seals, so the bytes that run are the bytes that were hashed.
    if (fcntl(memory.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return systemError(QStringLiteral("The installer cannot be sealed"));

    // What runs is the sealed copy, opened read-only so that nothing holds it open for writing. The descriptor
    // closes as the installer starts: nothing after it keeps the copy alive.
    const std::string copyPath = "/proc/self/fd/" + std::to_string(memory.get());
    const FileDescriptor runnable(::open(copyPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!runnable)
        return systemError(QStringLiteral("The installer cannot be prepared"));
    const std::string program = "/proc/self/fd/" + std::to_string(runnable.get());
    const QByteArray name = QFile::encodeName(installerPath);
    char silent[] = "/S";
    // argv[0] is the installer's path on disk, so the program sees its usual name although its
    // bytes come from the sealed memory.
    char *const argv[] = {const_cast<char *>(name.constData()), silent, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input becomes /dev/null, and POSIX_SPAWN_SETSID puts the installer in its own
    // session, apart from the launcher's terminal and session.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        // posix_spawn returns its error number instead of setting errno, so it is copied there for
        // systemError.
        errno = spawned;
        return systemError(QStringLiteral("The installer cannot be started"));
    }
    return {};
}
