// The self-extracting installer for one user. It reads the payload appended to its own file, checks all of it
// before writing anything, then puts each file in place through a temporary file and a rename, so that a
// running program keeps its old file. Finally it starts the installed program.
//   INSTALLER        installs, printing each file and a summary
//   INSTALLER /S     installs silently
// The files go below the data folder ($XDG_DATA_HOME, else ~/.local/share): "program/X" to Quorvane/program/X,
// "applications/X" to applications/X, "icons/X" to icons/X. Desktop entries have "@PROGRAM_DIR@" replaced by
// the program folder.
// Exit status: 0 installed, 1 damaged package or failure while installing, 2 wrong arguments.

#include "core/file_descriptor.h"
#include "package_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr std::string_view ProgramDirToken = "@PROGRAM_DIR@";
// Desktop entries are edited in memory; a real one is a few hundred bytes.
constexpr std::uint64_t MaxDesktopEntryBytes = 1 << 20;
constexpr std::size_t CopyBlock = 1 << 16;

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// A path from a damaged package, fit to print: control characters become '?'.
std::string printable(std::string text)
{
    for (char &c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return text;
}

[[noreturn]] void damaged(const std::string &what)
{
    throw Failure("the package is damaged or truncated (" + what + "); nothing was installed");
}

// Removes the temporary file unless it has been renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string path)
        : m_path(std::move(path))
    {
    }
    TemporaryName(const TemporaryName &) = delete;
    TemporaryName &operator=(const TemporaryName &) = delete;
    ~TemporaryName()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    const std::string &path() const { return m_path; }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

struct Entry {
    std::string path;
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::uint64_t dataOffset = 0;
};

struct Package {
    std::string version;
    std::vector<Entry> entries;
};

// Reads exactly size bytes at offset; fewer means the file ended early.
void readAt(int fd, std::uint64_t offset, char *buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure(systemError("cannot read the package"));
        if (got == 0)
            damaged("the file ends early");
        buffer += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
}

void writeAll(int fd, const char *data, std::size_t size, const std::string &path)
{
    if (!WriteAll(fd, data, size))
        throw Failure(systemError("cannot write " + path));
}

bool isDesktopEntry(std::string_view path)
{
    constexpr std::string_view suffix = ".desktop";
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
}

// Reads the trailer and walks the whole payload, checking every field against the file's size.
Package readPackage(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw Failure(systemError("cannot read the package"));
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (fileSize < package::TrailerSize)
        damaged("no trailer");
    char trailerBytes[package::TrailerSize];
    readAt(fd, fileSize - package::TrailerSize, trailerBytes, sizeof trailerBytes);
    const auto trailer = package::decodeTrailer(std::string_view(trailerBytes, sizeof trailerBytes));
    if (!trailer)
        damaged("no package trailer at the end of the file");
    const std::uint64_t end = fileSize - package::TrailerSize;
    if (trailer->payloadOffset > end)
        damaged("the payload starts outside the file");

    std::uint64_t position = trailer->payloadOffset;
    const auto take = [&](std::uint64_t size, const char *what) {
        if (end - position < size)
            damaged(std::string(what) + " runs past the end of the payload");
        const std::uint64_t start = position;
        position += size;
        return start;
    };
    const auto readU32 = [&](const char *what) {
        char bytes[4];
        readAt(fd, take(4, what), bytes, 4);
        return package::getU32(bytes);
    };
    const auto readU64 = [&](const char *what) {
        char bytes[8];
        readAt(fd, take(8, what), bytes, 8);
        return package::getU64(bytes);
    };
    const auto readText = [&](std::uint32_t size, const char *what) {
        std::string text(size, '\0');
        readAt(fd, take(size, what), text.data(), size);
        return text;
    };

    Package result;
    const std::uint32_t versionSize = readU32("the version");
    if (versionSize > package::MaxVersionBytes)
        damaged("the version is too long");
    result.version = readText(versionSize, "the version");
    if (!package::isValidVersion(result.version))
        damaged("the version is not a version");
    if (trailer->entryCount == 0)
        damaged("the package holds no files");
    if (trailer->entryCount > (end - position) / package::MinEntryBytes)
        damaged("more entries than the payload can hold");
    std::vector<std::string> paths;
    for (std::uint64_t i = 0; i < trailer->entryCount; ++i) {
        Entry entry;
        const std::uint32_t pathSize = readU32("an entry's path");
        if (pathSize > package::MaxPathBytes)
            damaged("an entry's path is too long");
        entry.path = readText(pathSize, "an entry's path");
        if (!package::isValidPath(entry.path))
            damaged("the entry path \"" + printable(entry.path) + "\" is not allowed");
        entry.mode = readU32("an entry's mode");
        if (!package::isValidMode(entry.mode))
            damaged("the entry " + entry.path + " has an invalid mode");
        entry.size = readU64("an entry's size");
        entry.dataOffset = take(entry.size, "an entry's data");
        if (isDesktopEntry(entry.path) && entry.size > MaxDesktopEntryBytes)
            damaged("the desktop entry " + entry.path + " is too large");
        paths.push_back(entry.path);
        result.entries.push_back(std::move(entry));
    }
    if (position != end)
        damaged("bytes after the last entry");
    if (const std::string conflict = package::pathConflict(paths); !conflict.empty())
        damaged("the entry " + conflict + " clashes with another entry");
    return result;
}

std::string withoutTrailingSlashes(std::string path)
{
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

// $XDG_DATA_HOME when it is an absolute path (a relative one is ignored, as the XDG rules say), else
// $HOME/.local/share. Without trailing slashes ("" for the root folder).
std::string dataRoot()
{
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        return withoutTrailingSlashes(dataHome);
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        throw Failure("neither XDG_DATA_HOME nor HOME is an absolute path; nothing was installed");
    return withoutTrailingSlashes(home) + "/.local/share";
}

struct Folders {
    std::string program;
    std::string applications;
    std::string icons;

    // Where a checked entry path goes.
    std::string target(const std::string &path) const
    {
        const std::string *folders[] = {&program, &applications, &icons};
        for (std::size_t i = 0; i < package::Roots.size(); ++i) {
            const std::string_view root = package::Roots[i];
            if (std::string_view(path).substr(0, root.size()) == root)
                return *folders[i] + "/" + path.substr(root.size());
        }
        throw Failure("the entry path " + path + " has no folder");
    }
};

std::string parentOf(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// Makes the folder and those above it that are missing (0755).
void makeFolders(const std::string &folder)
{
    if (folder.empty())
        return;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode))
            throw Failure(folder + " is in the way of a folder");
        return;
    }
    if (errno != ENOENT)
        throw Failure(systemError("cannot reach " + folder));
    makeFolders(parentOf(folder));
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        throw Failure(systemError("cannot make the folder " + folder));
}

// Puts one entry in place: a new file beside the target, written, synced and renamed over the target.
void installEntry(int packageFd, const Entry &entry, const std::string &target, const std::string &programFolder)
{
    const std::string folder = parentOf(target);
    makeFolders(folder);
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + "/.quorvane-install-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(entry.mode));
        if (fd < 0 && (errno != EEXIST || attempt == 100))
            throw Failure(systemError("cannot create a file in " + folder));
    }
    TemporaryName name(temporary);
    FileDescriptor out(fd);
    // The mode given at creation is narrowed by the umask.
    if (::fchmod(out.get(), static_cast<mode_t>(entry.mode)) != 0)
        throw Failure(systemError("cannot set the mode of " + temporary));

    if (isDesktopEntry(entry.path)) {
        std::string text(static_cast<std::size_t>(entry.size), '\0');
        readAt(packageFd, entry.dataOffset, text.data(), text.size());
        for (std::size_t at = text.find(ProgramDirToken); at != std::string::npos;
             at = text.find(ProgramDirToken, at + programFolder.size())) {
            text.replace(at, ProgramDirToken.size(), programFolder);
        }
        writeAll(out.get(), text.data(), text.size(), temporary);
    } else {
        std::vector<char> buffer(CopyBlock);
        for (std::uint64_t done = 0; done < entry.size;) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(CopyBlock, entry.size - done));
            readAt(packageFd, entry.dataOffset + done, buffer.data(), size);
            writeAll(out.get(), buffer.data(), size, temporary);
            done += size;
        }
    }
    if (::fsync(out.get()) != 0)
        throw Failure(systemError("cannot write " + temporary));
    if (!out.close())
        throw Failure(systemError("cannot write " + temporary));
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        throw Failure(systemError("cannot replace " + target));
    name.release();
    // The rename itself lasts once the folder is synced; a folder that cannot be synced is no failure.
    const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
}

// Starts the program in a session of its own, with the installer's environment and no input, without
// waiting for it.
void startProgram(const std::string &program)
{
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string argument0 = program;
    char *arguments[] = {argument0.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw Failure("installed, but cannot start " + program + ": " + std::strerror(error));
}

int install(bool silent)
{
    const FileDescriptor self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (self.get() < 0)
        throw Failure(systemError("cannot open the installer's own file"));
    const Package contents = readPackage(self.get());

    const std::string root = dataRoot();
    const Folders folders{root + "/Quorvane/program", root + "/applications", root + "/icons"};
    bool hasProgram = false;
    for (const Entry &entry : contents.entries) {
        const std::string target = folders.target(entry.path);
        installEntry(self.get(), entry, target, folders.program);
        hasProgram = hasProgram || entry.path == package::MainProgram;
        if (!silent)
            std::printf("%s\n", target.c_str());
    }
    if (!silent)
        std::printf("Quorvane %s installed in %s\n", contents.version.c_str(), folders.program.c_str());
    std::fflush(stdout);
    if (hasProgram)
        startProgram(folders.target(std::string(package::MainProgram)));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bool silent = false;
    if (argc == 2 && std::strcmp(argv[1], "/S") == 0) {
        silent = true;
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: installer [/S]   (/S installs silently)\n");
        return 2;
    }
    try {
        return install(silent);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "Quorvane installer: %s\n", failure.what());
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "Quorvane installer: %s\n", exception.what());
    }
    return 1;
}
