// Signs installers for the upgrade, with a key pair of the build's own for the tests and the demo.
//   quorvane-sign keygen PUBLIC_FILE SECRET_FILE     makes a key pair unless both files exist
//   quorvane-sign sign SECRET_FILE INSTALLER VERSION  writes INSTALLER.sig
//   quorvane-sign public PUBLIC_FILE CONF_IN CONF_OUT [NAME]
//                                                   copies deployment settings with the public key filled in as
//                                                   NAME (INSTALLER_PUBLIC_KEY unless told)
#include "core/installer_signature.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file is made with its final permissions, so that a secret is never readable by others, not even for a
// moment; it replaces the old one whole.
void writeFile(const std::string &path, const std::string &text, std::filesystem::perms perms)
{
    const std::string temporary = path + ".new";
    std::filesystem::remove(temporary);
    const auto mode = static_cast<mode_t>(perms);
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temporary);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The umask may have narrowed a public file's mode; it never widens a secret's.
    const bool moded = fchmod(fd, mode) == 0;
    if (close(fd) != 0 || !written || !moded)
        throw std::runtime_error("cannot write " + temporary);
    std::filesystem::rename(temporary, path);
}

installer_signature::Digest digestOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    installer_signature::Hasher hasher;
    std::vector<char> buffer(1 << 16);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        hasher.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    return hasher.finish();
}

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

int run(const std::vector<std::string> &args)
{
    using std::filesystem::perms;
    if (args.size() == 3 && args[0] == "keygen") {
        if (std::filesystem::exists(args[1]) && std::filesystem::exists(args[2]))
            return 0;
        std::string publicKey;
        std::string secretKey;
        installer_signature::makeKeyPair(publicKey, secretKey);
        writeFile(args[2], secretKey + "\n", perms::owner_read | perms::owner_write);
        writeFile(args[1], publicKey + "\n",
                  perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
        return 0;
    }
    if (args.size() == 4 && args[0] == "sign") {
        const std::string signature =
            installer_signature::sign(firstLine(readFile(args[1])), digestOf(args[2]), args[3]);
        if (signature.empty())
            throw std::runtime_error("the secret key in " + args[1] + " is not valid");
        writeFile(args[2] + ".sig", signature,
                  perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
        return 0;
    }
    if ((args.size() == 4 || args.size() == 5) && args[0] == "public") {
        const std::string key = firstLine(readFile(args[1]));
        std::string conf = readFile(args[2]);
        const std::string name = args.size() == 5 ? args[4] : "INSTALLER_PUBLIC_KEY";
        const std::string empty = name + "=\"\"";
        const auto at = conf.find(empty);
        if (at == std::string::npos)
            throw std::runtime_error(args[2] + " has no empty " + name);
        conf.replace(at, empty.size(), name + "=\"" + key + "\"");
        writeFile(args[3], conf, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
        return 0;
    }
    std::cerr
        << "usage: quorvane-sign keygen PUBLIC SECRET | sign SECRET INSTALLER VERSION | public PUBLIC IN OUT [NAME]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &error) {
        std::cerr << "quorvane-sign: " << error.what() << "\n";
        return 1;
    }
}
