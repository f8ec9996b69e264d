// Packs the self-extracting installer: a copy of the installer stub followed by the payload and trailer of
// src/installer/package_format.h. An entry is installed with mode 0755 when its source is executable by its
// owner, else 0644. The output (mode 0755) appears whole or not at all.
//   quorvane-pack --stub STUB --version TEXT --output FILE ENTRY=SOURCE...
// ENTRY is the path in the package ("program/quorvane", "applications/quorvane.desktop", "icons/..."), split
// from SOURCE at the first '='. Exit status: 0 packed, 1 on any error.

#include "core/file_descriptor.h"
#include "installer/package_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// main prints this after the message of every UsageFailure.
constexpr char Usage[] = "usage: quorvane-pack --stub STUB --version TEXT --output FILE ENTRY=SOURCE...";
// Files are copied through a 64 KiB buffer, one read and one write at a time.
constexpr std::size_t CopyBlock = 1 << 16;

// Any error that stops packing; main prints its message and exits with 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure of the command line, answered with the usage as well.
class UsageFailure : public Failure {
public:
    using Failure::Failure;
};

// Call this right after the failing call, before anything else can change errno.
std::string systemError(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// One ENTRY=SOURCE argument: the path inside the package and the file its bytes are read from.
struct Source {
    std::string entry;
    std::string path;
};

struct Options {
    std::string stub;
    std::string version;
    std::string output;
    std::vector<Source> sources;
};

// Options and entries may come in any order; every check runs before any file is opened.
Options parseArguments(int argc, char **argv)
{
    Options options;
    // Each option maps to its field, and an empty field means the option has not been seen yet.
    const std::vector<std::pair<std::string_view, std::string *>> named = {
        {"--stub", &options.stub}, {"--version", &options.version}, {"--output", &options.output}};
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const auto option = std::find_if(named.begin(), named.end(),
                                         [argument](const auto &candidate) { return candidate.first == argument; });
        if (option != named.end()) {
            // An empty value is refused as well, because an empty field is how a repeated option
            // is detected.
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                throw UsageFailure(std::string(argument) + " needs a value");
            if (!option->second->empty())
                throw UsageFailure(std::string(argument) + " is given twice");
            *option->second = argv[++i];
        } else if (argument.substr(0, 2) == "--") {
            throw UsageFailure("unknown option " + std::string(argument));
        } else {
            // The split is at the first '=', so SOURCE may contain '=': "program/x=a=b" gives
            // entry "program/x" and source "a=b".
            const std::size_t equals = argument.find('=');
            // Either there is no '=', or nothing follows it.
            if (equals == std::string_view::npos || equals + 1 == argument.size())
                throw UsageFailure("\"" + std::string(argument) + "\" is not ENTRY=SOURCE");
            options.sources.push_back(
                {std::string(argument.substr(0, equals)), std::string(argument.substr(equals + 1))});
        }
    }
    if (options.stub.empty() || options.version.empty() || options.output.empty())
        throw UsageFailure("--stub, --version and --output are all needed");
    if (options.sources.empty())
        throw UsageFailure("no ENTRY=SOURCE given");
    if (!package::isValidVersion(options.version))
        throw UsageFailure("the version \"" + options.version + "\" is not 1 to 64 printable bytes");
    // All entry paths are gathered so duplicates and nesting can be checked together.
    std::vector<std::string> paths;
    for (const Source &source : options.sources) {
        if (!package::isValidPath(source.entry)) {
            throw UsageFailure("the entry path \"" + source.entry +
                               "\" is not a relative path below program/, applications/ or icons/ (no empty, \".\" or "
                               "\"..\" component, no backslash, at most 512 bytes)");
        }
        paths.push_back(source.entry);
    }
    // pathConflict returns an empty string when no entry clashes with another.
    if (const std::string conflict = package::pathConflict(paths); !conflict.empty())
        throw UsageFailure("the entry " + conflict + " repeats another entry or lies inside one");
    return options;
}

// Turns a failed write into a Failure that names the file being written.
void writeAll(int fd, const char *data, std::size_t size, const std::string &path)
{
    if (!WriteAll(fd, data, size))
        throw Failure(systemError("cannot write " + path));
}

void writeAll(int fd, const std::string &data, const std::string &path)
{
    writeAll(fd, data.data(), data.size(), path);
}

// An opened regular file with its size and mode.
struct Input {
    // Size and mode come from fstat on the opened descriptor, so they describe the file actually
    // read even if the path changes later.
    explicit Input(const std::string &filePath)
        : path(filePath)
        , fd(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (fd.get() < 0)
            throw Failure(systemError("cannot open " + path));
        if (::fstat(fd.get(), &info) != 0)
            throw Failure(systemError("cannot read " + path));
        if (!S_ISREG(info.st_mode))
            throw Failure(path + " is not a file");
    }
    // This is the size taken when the file was opened, and copyInto holds the file to it.
    std::uint64_t size() const { return static_cast<std::uint64_t>(info.st_size); }

    std::string path;
    FileDescriptor fd;
    struct stat info {};
};

// Copies exactly the input's size as found on opening; a file that shrinks or grows meanwhile is an error.
void copyInto(int out, const std::string &outPath, const Input &input)
{
    std::vector<char> buffer(CopyBlock);
    std::uint64_t done = 0;
    while (true) {
        const ssize_t got = ::read(input.fd.get(), buffer.data(), buffer.size());
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Failure(systemError("cannot read " + input.path));
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
        // Example: for a file opened at 100 bytes that has grown to 130, the loop stops before
        // writing the extra bytes, and the check below rejects the file.
        if (done > input.size())
            break;
        writeAll(out, buffer.data(), static_cast<std::size_t>(got), outPath);
    }
    // This catches both a file that ended early and one that grew.
    if (done != input.size())
        throw Failure(input.path + " changed while it was packed");
}

void pack(const Options &options)
{
    // pread does not move the file offset, so the later copy of the stub still starts at byte 0.
    const Input stub(options.stub);
    constexpr char elfMagic[4] = {0x7f, 'E', 'L', 'F'};
    char head[sizeof elfMagic] = {};
    if (::pread(stub.fd.get(), head, sizeof head, 0) != sizeof head || std::memcmp(head, elfMagic, sizeof head) != 0) {
        throw Failure(options.stub + " is not a program (no ELF header)");
    }
    // A deque never moves existing elements when one is added, so an Input and the descriptor it
    // owns stay in place. Every source is opened before the temporary file exists.
    std::deque<Input> inputs;
    for (const Source &source : options.sources)
        inputs.emplace_back(source.path);

    // The temporary file is made in the output's own folder, so the rename stays on one
    // filesystem. For example, "dist/q.run" gives "dist/.quorvane-pack-XXXXXX", and "q.run" gives
    // "./…".
    const std::size_t slash = options.output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : options.output.substr(0, slash);
    std::string temporary = folder + "/.quorvane-pack-XXXXXX";
    // mkostemp overwrites the XXXXXX in place, which is why it needs the string's writable buffer.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw Failure(systemError("cannot create a file beside " + options.output));
    FileDescriptor out(fd);
    try {
        // mkostemp creates the file with mode 0600, so the mode is widened here.
        if (::fchmod(out.get(), 0755) != 0)
            throw Failure(systemError("cannot set the mode of " + temporary));
        copyInto(out.get(), temporary, stub);
        writeAll(out.get(), package::encodeVersion(options.version), temporary);
        // Each inputs[i] was opened from options.sources[i], so the two lists correspond by index.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::uint32_t mode =
                (inputs[i].info.st_mode & S_IXUSR) != 0 ? package::ProgramMode : package::FileMode;
            writeAll(out.get(), package::encodeEntryHeader(options.sources[i].entry, mode, inputs[i].size()),
                     temporary);
            copyInto(out.get(), temporary, inputs[i]);
        }
        // The trailer is built from the stub's size and the number of entries.
        writeAll(out.get(), package::encodeTrailer({stub.size(), inputs.size()}), temporary);
        // The data is flushed to disk and the close is checked before the rename, so the name
        // never points to a partly written file.
        if (::fsync(out.get()) != 0 || !out.close())
            throw Failure(systemError("cannot write " + temporary));
        // rename replaces any existing output in one step.
        if (::rename(temporary.c_str(), options.output.c_str()) != 0)
            throw Failure(systemError("cannot write " + options.output));
    } catch (...) {
        ::unlink(temporary.c_str());
        // On any error the temporary file is removed and the exception passes on to main.
        throw;
    }
}

} // namespace

int main(int argc, char **argv)
{
    try {
        pack(parseArguments(argc, argv));
        return 0;
    } catch (const UsageFailure &failure) {
        // Command-line mistakes are followed by the usage line; every other error prints only its
        // message.
        std::fprintf(stderr, "quorvane-pack: %s\n%s\n", failure.what(), Usage);
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "quorvane-pack: %s\n", exception.what());
    }
    return 1;
}
