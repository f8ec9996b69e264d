// The reference encryption server: opens the sealed datagrams of each client and forwards them through a
// mapping of its own to the SIP server (or, on the media ports, to the media relay), and seals what comes
// back. Datagrams that do not open are dropped.
//   quorvane-gateway --listen ADDR:PORT --sip ADDR:PORT --deployment FILE [--encryption-key K]
//                    [--media ADDR:FIRST-LAST --media-relay ADDR]
#include "../common/deployment_file.h"
#include "telephony/engine/datagram_seal.h"

#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_in parseAddress(const std::string &text)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const auto colon = text.rfind(':');
    inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr);
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(text.substr(colon + 1))));
    return address;
}

std::string key(const sockaddr_in &address)
{
    return std::to_string(address.sin_addr.s_addr) + ":" + std::to_string(address.sin_port);
}

int udpSocket(const sockaddr_in &bindTo)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&bindTo), sizeof bindTo) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    return fd;
}

// The handshake: a REGISTER addressed to the encryption server itself is answered here. That it arrived
// sealed with the right keys is the proof the client holds them; the account is checked later by the SIP
// server. Returns the answer, or nothing for any other datagram.
std::optional<std::string> handshakeAnswer(const std::string &request, const std::string &ownAddress)
{
    if (request.rfind("REGISTER sip:" + ownAddress, 0) != 0)
        return std::nullopt;
    std::string answer = "SIP/2.0 200 OK\r\n";
    std::size_t start = request.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = request.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        const std::string line = request.substr(start, end - start);
        const std::string name = line.substr(0, line.find(':'));
        auto lower = name;
        for (char &c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "via" || lower == "v" || lower == "from" || lower == "f" || lower == "call-id" || lower == "i" ||
            lower == "cseq" || lower == "contact" || lower == "m")
            answer += line + "\r\n";
        else if (lower == "to" || lower == "t")
            answer += line + (line.find("tag=") == std::string::npos ? ";tag=handshake" : "") + "\r\n";
        start = end;
    }
    answer += "Expires: 300\r\nContent-Length: 0\r\n\r\n";
    return answer;
}

// A socket clients send sealed datagrams to, and where their plain datagrams go on.
struct Front {
    int fd = -1;
    sockaddr_in forwardTo{};
    bool sip = false;
};

// One client as seen from one front: its address and the socket that speaks for it behind the gateway.
struct Mapping {
    sockaddr_in client{};
    int front = -1;
    int backend = -1;
};

} // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[std::string(argv[i]).substr(2)] = argv[i + 1];
    const std::string encryptionKey = options.count("encryption-key")
                                          ? options["encryption-key"]
                                          : deploymentValue(options["deployment"], "ENCRYPTION_KEY");
    const DatagramSeal seal(encryptionKey, deploymentValue(options["deployment"], "HANDSHAKE_KEY"));
    std::vector<Front> fronts;
    fronts.push_back({udpSocket(parseAddress(options["listen"])), parseAddress(options["sip"]), true});
    // The media range: each port relays to the same port of the media relay.
    if (options.count("media")) {
        const std::string media = options["media"];
        const auto colon = media.rfind(':');
        const auto dash = media.find('-', colon);
        const std::string ip = media.substr(0, colon);
        const int first = std::stoi(media.substr(colon + 1, dash - colon - 1));
        const int last = std::stoi(media.substr(dash + 1));
        for (int port = first; port <= last; ++port)
            fronts.push_back({udpSocket(parseAddress(ip + ":" + std::to_string(port))),
                              parseAddress(options["media-relay"] + ":" + std::to_string(port)), false});
    }
    std::map<int, Front> frontByFd;
    for (const Front &front : fronts)
        frontByFd[front.fd] = front;
    std::map<std::string, Mapping> mappings; // by front and client address
    std::map<int, std::string> byBackend;
    std::cout << "Encryption server on " << options["listen"] << " for " << options["sip"]
              << (options.count("media") ? ", media " + options["media"] : std::string()) << std::endl;

    std::random_device random;
    const std::string bootId = std::to_string(random()) + std::to_string(random());
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        std::vector<pollfd> fds;
        for (const Front &front : fronts)
            fds.push_back({front.fd, POLLIN, 0});
        for (const auto &[fd, _] : byBackend)
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (const pollfd &entry : fds) {
            if (!(entry.revents & POLLIN))
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t size =
                recvfrom(entry.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
            if (size <= 0)
                continue;
            const auto front = frontByFd.find(entry.fd);
            if (front != frontByFd.end()) {
                const auto plain = seal.open(buffer.data(), static_cast<std::size_t>(size));
                if (!plain)
                    continue;
                if (front->second.sip && std::string(plain->begin(), plain->end()) == "\r\n\r\n") {
                    // A keep-alive: the pong names this run, so that a client notices a restart.
                    const std::string pong = "\r\n" + bootId;
                    const auto sealed = seal.seal(reinterpret_cast<const std::uint8_t *>(pong.data()), pong.size());
                    sendto(entry.fd, sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr *>(&from),
                           sizeof from);
                    continue;
                }
                if (front->second.sip) {
                    const auto handshake =
                        handshakeAnswer(std::string(plain->begin(), plain->end()), options["listen"]);
                    if (handshake) {
                        const auto sealed =
                            seal.seal(reinterpret_cast<const std::uint8_t *>(handshake->data()), handshake->size());
                        sendto(entry.fd, sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr *>(&from),
                               sizeof from);
                        continue;
                    }
                }
                const std::string id = std::to_string(entry.fd) + "/" + key(from);
                Mapping &mapping = mappings[id];
                if (mapping.backend < 0) {
                    mapping = {from, entry.fd, udpSocket(parseAddress("127.0.0.1:0"))};
                    byBackend[mapping.backend] = id;
                }
                sendto(mapping.backend, plain->data(), plain->size(), 0,
                       reinterpret_cast<const sockaddr *>(&front->second.forwardTo), sizeof front->second.forwardTo);
            } else {
                const Mapping &mapping = mappings[byBackend[entry.fd]];
                const auto sealed = seal.seal(buffer.data(), static_cast<std::size_t>(size));
                sendto(mapping.front, sealed.data(), sealed.size(), 0,
                       reinterpret_cast<const sockaddr *>(&mapping.client), sizeof mapping.client);
            }
        }
    }
}
