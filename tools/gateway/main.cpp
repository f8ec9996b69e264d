// The reference encryption server: opens the sealed datagrams of each client and forwards them through a
// mapping of its own to the SIP server (or, on the media ports, to the media relay), and seals what comes
// back. Datagrams that do not open are dropped. The mappings are bounded: one idle for a minute goes, a source
// address holds at most 32 and the server at most 1024 (the least recently used goes first), and a socket that
// cannot be made costs the datagram, never the server.
//   quorvane-gateway --listen ADDR:PORT --sip ADDR:PORT --deployment FILE [--encryption-key K]
//                    [--media ADDR:FIRST-LAST --media-relay ADDR] [--idle-seconds N]
#include "../common/deployment_file.h"
#include "telephony/engine/datagram_seal.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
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

// A bound UDP socket, or -1.
int udpSocket(const sockaddr_in &bindTo)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<const sockaddr *>(&bindTo), sizeof bindTo) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The sockets clients send to: without them the server cannot run at all.
int frontSocket(const sockaddr_in &bindTo)
{
    const int fd = udpSocket(bindTo);
    if (fd < 0) {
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

using Clock = std::chrono::steady_clock;

// One client as seen from one front: its address and the socket that speaks for it behind the gateway.
struct Mapping {
    sockaddr_in client{};
    int front = -1;
    int backend = -1;
    Clock::time_point lastUsed;
};

constexpr std::size_t mappingsPerAddress = 32;
constexpr std::size_t mappingsInAll = 1024;

// The clients' mappings, bounded in number and in time.
class Mappings {
public:
    explicit Mappings(std::chrono::seconds idleLimit)
        : m_idleLimit(idleLimit)
    {
    }

    // The mapping of the client at the front, made when there is none; null when no socket can be made even
    // after the least recently used mapping made room.
    Mapping *find(int front, const sockaddr_in &client, bool create)
    {
        const std::string id = std::to_string(front) + "/" + key(client);
        const auto found = m_byId.find(id);
        if (found != m_byId.end()) {
            found->second.lastUsed = Clock::now();
            return &found->second;
        }
        if (!create)
            return nullptr;
        if (countFrom(client.sin_addr.s_addr) >= mappingsPerAddress)
            dropOldest(client.sin_addr.s_addr);
        if (m_byId.size() >= mappingsInAll)
            dropOldest(std::nullopt);
        int backend = udpSocket(parseAddress("127.0.0.1:0"));
        if (backend < 0 && !m_byId.empty()) {
            dropOldest(std::nullopt);
            backend = udpSocket(parseAddress("127.0.0.1:0"));
        }
        if (backend < 0)
            return nullptr;
        Mapping &made = m_byId[id];
        made = {client, front, backend, Clock::now()};
        m_byBackend[backend] = id;
        return &made;
    }

    Mapping *byBackend(int fd)
    {
        const auto found = m_byBackend.find(fd);
        if (found == m_byBackend.end())
            return nullptr;
        Mapping &mapping = m_byId.at(found->second);
        mapping.lastUsed = Clock::now();
        return &mapping;
    }

    void expireIdle()
    {
        const auto now = Clock::now();
        for (auto it = m_byId.begin(); it != m_byId.end();) {
            if (now - it->second.lastUsed > m_idleLimit)
                it = erase(it);
            else
                ++it;
        }
    }

    std::vector<int> backends() const
    {
        std::vector<int> fds;
        for (const auto &[fd, _] : m_byBackend)
            fds.push_back(fd);
        return fds;
    }

private:
    std::size_t countFrom(in_addr_t address) const
    {
        std::size_t count = 0;
        for (const auto &[_, mapping] : m_byId)
            count += mapping.client.sin_addr.s_addr == address ? 1 : 0;
        return count;
    }
    // The least recently used mapping, of the address or of all.
    void dropOldest(std::optional<in_addr_t> address)
    {
        auto oldest = m_byId.end();
        for (auto it = m_byId.begin(); it != m_byId.end(); ++it) {
            if (address && it->second.client.sin_addr.s_addr != *address)
                continue;
            if (oldest == m_byId.end() || it->second.lastUsed < oldest->second.lastUsed)
                oldest = it;
        }
        if (oldest != m_byId.end())
            erase(oldest);
    }
    std::map<std::string, Mapping>::iterator erase(std::map<std::string, Mapping>::iterator it)
    {
        close(it->second.backend);
        m_byBackend.erase(it->second.backend);
        return m_byId.erase(it);
    }

    std::chrono::seconds m_idleLimit;
    std::map<std::string, Mapping> m_byId; // by front and client address
    std::map<int, std::string> m_byBackend;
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
    fronts.push_back({frontSocket(parseAddress(options["listen"])), parseAddress(options["sip"]), true});
    // The media range: each port relays to the same port of the media relay.
    if (options.count("media")) {
        const std::string media = options["media"];
        const auto colon = media.rfind(':');
        const auto dash = media.find('-', colon);
        const std::string ip = media.substr(0, colon);
        const int first = std::stoi(media.substr(colon + 1, dash - colon - 1));
        const int last = std::stoi(media.substr(dash + 1));
        for (int port = first; port <= last; ++port)
            fronts.push_back({frontSocket(parseAddress(ip + ":" + std::to_string(port))),
                              parseAddress(options["media-relay"] + ":" + std::to_string(port)), false});
    }
    std::map<int, Front> frontByFd;
    for (const Front &front : fronts)
        frontByFd[front.fd] = front;
    Mappings mappings(std::chrono::seconds(options.count("idle-seconds") ? std::stoi(options["idle-seconds"]) : 60));
    std::cout << "Encryption server on " << options["listen"] << " for " << options["sip"]
              << (options.count("media") ? ", media " + options["media"] : std::string()) << std::endl;

    std::random_device random;
    const std::string bootId = std::to_string(random()) + std::to_string(random());
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        mappings.expireIdle();
        std::vector<pollfd> fds;
        for (const Front &front : fronts)
            fds.push_back({front.fd, POLLIN, 0});
        for (const int fd : mappings.backends())
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 1000) <= 0)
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
                    // A keep-alive: the pong names this run, so that a client notices a restart. It keeps the
                    // client's mapping alive between registrations.
                    mappings.find(entry.fd, from, false);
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
                const Mapping *mapping = mappings.find(entry.fd, from, true);
                if (!mapping)
                    continue;
                sendto(mapping->backend, plain->data(), plain->size(), 0,
                       reinterpret_cast<const sockaddr *>(&front->second.forwardTo), sizeof front->second.forwardTo);
            } else if (const Mapping *mapping = mappings.byBackend(entry.fd)) {
                const auto sealed = seal.seal(buffer.data(), static_cast<std::size_t>(size));
                sendto(mapping->front, sealed.data(), sealed.size(), 0,
                       reinterpret_cast<const sockaddr *>(&mapping->client), sizeof mapping->client);
            }
        }
    }
}
