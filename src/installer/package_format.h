#pragma once

// The self-extracting installer: the stub program's own bytes, then the payload, then a fixed trailer.
//
//   payload  u32 version length, version text ("1.0.1")
//            per entry: u32 path length, path (UTF-8, relative, '/'-separated), u32 mode (0644 or 0755),
//                       u64 size, the file's bytes
//   trailer  u64 payload offset (from the start of the file), u64 entry count, the 8 bytes "QVINST01"
//
// Every integer is little-endian. Shared by the stub (which installs its own payload) and the pack tool.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace package {

inline constexpr std::string_view Magic = "QVINST01";
inline constexpr std::size_t TrailerSize = 24;
inline constexpr std::size_t MaxPathBytes = 512;
inline constexpr std::size_t MaxVersionBytes = 64;
// The smallest entry: the three integers around a path of at least one byte.
inline constexpr std::size_t MinEntryBytes = 4 + 1 + 4 + 8;
inline constexpr std::uint32_t FileMode = 0644;
inline constexpr std::uint32_t ProgramMode = 0755;
// Each path starts with one of these; the stub maps each to its own folder.
inline constexpr std::array<std::string_view, 3> Roots = {"program/", "applications/", "icons/"};
// The program that the stub starts once the installation is complete.
inline constexpr std::string_view MainProgram = "program/quorvane";

inline void putU32(std::string &out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xffU));
}

inline void putU64(std::string &out, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xffU));
}

// Read the integer at the start of bytes, which holds at least 4 (8) bytes.
inline std::uint32_t getU32(const char *bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

inline std::uint64_t getU64(const char *bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

struct Trailer {
    std::uint64_t payloadOffset = 0;
    std::uint64_t entryCount = 0;
};

inline std::string encodeTrailer(const Trailer &trailer)
{
    std::string out;
    putU64(out, trailer.payloadOffset);
    putU64(out, trailer.entryCount);
    out.append(Magic);
    return out;
}

// Empty unless bytes are exactly a trailer with the right magic.
inline std::optional<Trailer> decodeTrailer(std::string_view bytes)
{
    if (bytes.size() != TrailerSize || bytes.substr(16) != Magic)
        return std::nullopt;
    return Trailer{getU64(bytes.data()), getU64(bytes.data() + 8)};
}

// The start of the payload: the version text with its length.
inline std::string encodeVersion(std::string_view version)
{
    std::string out;
    putU32(out, static_cast<std::uint32_t>(version.size()));
    out.append(version);
    return out;
}

// What precedes an entry's bytes.
inline std::string encodeEntryHeader(std::string_view path, std::uint32_t mode, std::uint64_t size)
{
    std::string out;
    putU32(out, static_cast<std::uint32_t>(path.size()));
    out.append(path);
    putU32(out, mode);
    putU64(out, size);
    return out;
}

inline bool isValidMode(std::uint32_t mode)
{
    return mode == FileMode || mode == ProgramMode;
}

// A version is printed in the installer's summary: 1 to 64 bytes without control characters.
inline bool isValidVersion(std::string_view version)
{
    if (version.empty() || version.size() > MaxVersionBytes)
        return false;
    for (const char c : version) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

// A path may be installed only when it is relative and stays below one of the roots: at most 512 bytes, no
// empty, "." or ".." component, no backslash or NUL.
inline bool isValidPath(std::string_view path)
{
    if (path.empty() || path.size() > MaxPathBytes || path.front() == '/')
        return false;
    if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
        return false;
    bool underRoot = false;
    for (const std::string_view root : Roots)
        underRoot = underRoot || path.substr(0, root.size()) == root;
    if (!underRoot)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('/', start);
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// The first path of the list that cannot be installed beside the others: one that repeats an earlier path, or
// one of which another path is a folder (a file cannot also be a folder). Empty when they all fit together.
inline std::string pathConflict(const std::vector<std::string> &paths)
{
    std::set<std::string_view> files;
    for (const std::string &path : paths) {
        if (!files.insert(path).second)
            return path;
    }
    for (const std::string &path : paths) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            if (files.count(std::string_view(path).substr(0, slash)) != 0)
                return path;
        }
    }
    return {};
}

} // namespace package
