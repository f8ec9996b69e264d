// The reference encryption server: answers each client's handshake (proving it holds the secret half of the
// server key the client was deployed with, under the root key) with a session of its own, opens the client's
// sealed datagrams under that session and forwards them through a mapping of the session's own to the SIP
// server (or, on the media ports, to the media relay), and seals what comes back under that session to wherever
// the session's last authenticated datagram came from (a client that changes network keeps its calls).
// Datagrams that do not open are dropped; no answer is longer than what it answers. A hello costs a key
// exchange only when its first MAC holds; a source address past its budget of hellos, or any sender while the
// server is under load, is asked for a cookie first, and a hello seen before gets its first answer again.
// Sessions and mappings are bounded: one idle for a minute goes, the server holds at most 1024 of each (one
// never used goes first, then the least recently used; --per-address and --in-all change the bounds), and a
// socket that cannot be made costs the datagram, never the server.
//   quorvane-gateway --listen ADDR:PORT --sip ADDR:PORT --deployment FILE --server-key FILE
//                    [--encryption-key K] [--media ADDR:FIRST-LAST --media-relay ADDR] [--idle-seconds N]
//                    [--per-address N] [--in-all N] [--hellos-per-second N]
//   quorvane-gateway keygen SECRET_FILE PUBLIC_FILE   makes the server's key pair unless both files exist
#include "../common/deployment_file.h"
#include "bounded_table.h"
#include "hello_gate.h"
#include "telephony/engine/seal_handshake.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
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

// A bound UDP socket, or -1.
int udpSocket(const sockaddr_in &bindTo)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
// server.
bool isHandshake(std::string_view request, const std::string &ownAddress)
{
    return request.substr(0, 13 + ownAddress.size()) == "REGISTER sip:" + ownAddress;
}

// The answer to a handshake: it copies every Via and the first of each other header it needs. Nothing when
// it would be larger than the request (the server amplifies nothing, whatever the request repeats).
std::optional<std::string> handshakeAnswer(const std::string &request)
{
    std::string answer = "SIP/2.0 200 OK\r\n";
    std::set<std::string> copied;
    std::size_t start = request.find("\r\n");
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = request.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        const std::string line = request.substr(start, end - start);
        std::string name = line.substr(0, line.find(':'));
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        static const std::map<std::string, std::string> longNames{
            {"v", "via"}, {"f", "from"}, {"t", "to"}, {"i", "call-id"}, {"m", "contact"}};
        if (const auto found = longNames.find(name); found != longNames.end())
            name = found->second;
        const bool wanted =
            name == "via" || name == "from" || name == "to" || name == "call-id" || name == "cseq" || name == "contact";
        if (wanted && (name == "via" || copied.insert(name).second))
            answer += line + (name == "to" && line.find("tag=") == std::string::npos ? ";tag=handshake" : "") + "\r\n";
        start = end;
    }
    answer += "Expires: 300\r\nContent-Length: 0\r\n\r\n";
    if (answer.size() > request.size())
        return std::nullopt;
    return answer;
}

// A socket clients send sealed datagrams to, and where their plain datagrams go on. Its port is the stream
// its datagrams are sealed for.
struct Front {
    int fd = -1;
    std::uint16_t port = 0;
    sockaddr_in forwardTo{};
    bool sip = false;
};

// One session as seen from one front: where its client is now, the socket that speaks for it behind the
// gateway, and the session itself (what comes back is sealed under it, whoever else sends from that address).
struct Mapping {
    sockaddr_in client{};
    const Front *front = nullptr;
    int backend = -1;
    std::shared_ptr<SealSession> session;
};

// Mappings are the session's, not the address's: a datagram under another session from the same address has
// a mapping of its own, and a session's client may move (a new network, a NAT's new port) and keep its mapping.
struct MappingKey {
    int front = -1;
    SealSession::Id session = 0;
    bool operator==(const MappingKey &) const = default;
};

struct MappingKeyHash {
    std::size_t operator()(const MappingKey &key) const
    {
        return std::hash<SealSession::Id>()(key.session) ^ (std::size_t(key.front) * 0x9E3779B97F4A7C15ULL);
    }
};

// Which session each media port belongs to: the one whose SIP last named the port in a session description on
// its way from the SIP server to the client (an offer or an answer of the media relay), for RTP and, on the next
// port, RTCP.
class MediaPortOwners {
public:
    void claim(std::string_view sip, SealSession::Id session)
    {
        const auto body = sip.find("\r\n\r\n");
        if (body == std::string_view::npos)
            return;
        for (std::size_t at = sip.find("m=audio ", body); at != std::string_view::npos;
             at = sip.find("m=audio ", at + 1)) {
            if (at > 0 && sip[at - 1] != '\n')
                continue;
            unsigned port = 0;
            for (std::size_t i = at + 8;
                 i < sip.size() && i < at + 14 && std::isdigit(static_cast<unsigned char>(sip[i])); ++i)
                port = port * 10 + static_cast<unsigned>(sip[i] - '0');
            if (port == 0 || port >= 65535)
                continue;
            m_owners[static_cast<std::uint16_t>(port)] = session;
            m_owners[static_cast<std::uint16_t>(port + 1)] = session;
        }
    }
    bool owns(std::uint16_t port, SealSession::Id session) const
    {
        const auto found = m_owners.find(port);
        return found != m_owners.end() && found->second == session;
    }

private:
    std::unordered_map<std::uint16_t, SealSession::Id> m_owners;
};

// Every socket the server reads, watched with epoll so that a datagram costs the same however many clients
// there are.
class Sockets {
public:
    Sockets()
        : m_epoll(epoll_create1(EPOLL_CLOEXEC))
    {
        if (m_epoll < 0) {
            std::perror("epoll");
            std::exit(1);
        }
    }
    void watch(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    }
    void forget(int fd) { epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr); }
    // The sockets with datagrams waiting, within the time-out.
    std::vector<int> ready(int timeoutMs)
    {
        epoll_event events[256];
        const int count = epoll_wait(m_epoll, events, 256, timeoutMs);
        std::vector<int> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back(events[i].data.fd);
        return fds;
    }

private:
    int m_epoll;
};

using Sessions = BoundedTable<SealSession::Id, std::shared_ptr<SealSession>>;

// The clients' mappings, bounded as the sessions are, each with a backend socket.
class Mappings {
public:
    Mappings(TableLimits limits, Sockets &sockets)
        : m_sockets(sockets)
        , m_table(limits, [this](Mapping &mapping) {
            m_sockets.forget(mapping.backend);
            close(mapping.backend);
            m_byBackend.erase(mapping.backend);
        })
    {
    }

    // The session's mapping at the front, made when there is none and create says so; null when no socket can
    // be made even after the least recently used mapping made room. The datagram that asks opened under the
    // session, so the session's client is where it came from: its replies go there from now on.
    Mapping *find(const Front &front, const std::shared_ptr<SealSession> &session, const sockaddr_in &from, bool create)
    {
        const MappingKey key{front.fd, session->id()};
        if (Mapping *found = m_table.find(key)) {
            if (found->client.sin_addr.s_addr != from.sin_addr.s_addr || found->client.sin_port != from.sin_port) {
                found->client = from;
                m_table.moveSource(key, from.sin_addr.s_addr);
            }
            return found;
        }
        if (!create)
            return nullptr;
        m_table.makeRoom(from.sin_addr.s_addr);
        int backend = udpSocket(parseAddress("127.0.0.1:0"));
        if (backend < 0 && m_table.dropOldest(std::nullopt))
            backend = udpSocket(parseAddress("127.0.0.1:0"));
        if (backend < 0)
            return nullptr;
        m_sockets.watch(backend);
        m_byBackend[backend] = key;
        return &m_table.insert(key, from.sin_addr.s_addr, Mapping{from, &front, backend, session});
    }

    Mapping *byBackend(int fd)
    {
        const auto found = m_byBackend.find(fd);
        return found == m_byBackend.end() ? nullptr : m_table.find(found->second);
    }

    void expireIdle() { m_table.expireIdle(); }

private:
    Sockets &m_sockets;
    std::unordered_map<int, MappingKey> m_byBackend;
    BoundedTable<MappingKey, Mapping, MappingKeyHash> m_table;
};

void sendTo(int fd, const std::uint8_t *data, std::size_t size, const sockaddr_in &to)
{
    sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

std::size_t numberOption(std::map<std::string, std::string> &options, const std::string &name, std::size_t fallback)
{
    return options.count(name) ? static_cast<std::size_t>(std::stoul(options[name])) : fallback;
}

// Writes a new file readable by its owner alone from the moment it exists; false when it exists already.
bool writePrivateFile(const std::string &path, const std::string &text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

int makeKeyPair(const std::string &secretPath, const std::string &publicPath)
{
    if (std::filesystem::exists(secretPath) && std::filesystem::exists(publicPath))
        return 0;
    const ServerKeyPair keys = ServerKeyPair::generate();
    std::filesystem::remove(secretPath);
    if (!writePrivateFile(secretPath, keys.secretText() + "\n")) {
        std::cerr << "Cannot write " << secretPath << std::endl;
        return 1;
    }
    std::ofstream(publicPath, std::ios::trunc) << keys.publicText() << "\n";
    return 0;
}

std::optional<ServerKeyPair> readKeyPair(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return ServerKeyPair::fromSecretText(line);
}

HelloSource sourceOf(const sockaddr_in &from)
{
    HelloSource source{};
    std::memcpy(source.data(), &from.sin_addr.s_addr, 4);
    std::memcpy(source.data() + 4, &from.sin_port, 2);
    return source;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "keygen")
        return makeKeyPair(argv[2], argv[3]);
    std::map<std::string, std::string> options;
    for (int i = 1; i + 1 < argc; i += 2)
        options[std::string(argv[i]).substr(2)] = argv[i + 1];
    const std::string encryptionKey = options.count("encryption-key")
                                          ? options["encryption-key"]
                                          : deploymentValue(options["deployment"], "ENCRYPTION_KEY");
    const auto keys = readKeyPair(options["server-key"]);
    if (!keys) {
        std::cerr << "The server key file (--server-key) must hold the secret key as 64 hexadecimal digits"
                  << std::endl;
        return 1;
    }
    const auto root =
        RootKey::derive(encryptionKey, deploymentValue(options["deployment"], "HANDSHAKE_KEY"), keys->publicText());
    if (!root) {
        std::cerr << "The encryption key and the handshake key must not be empty" << std::endl;
        return 1;
    }
    HelloAnswerer answerer(*root, *keys);
    HelloLimits helloLimits;
    helloLimits.busyPerSecond = numberOption(options, "hellos-per-second", helloLimits.busyPerSecond);
    HelloGate gate(helloLimits);
    AnsweredHellos answeredHellos;
    Sockets sockets;
    std::vector<std::unique_ptr<Front>> fronts;
    const auto addFront = [&](const sockaddr_in &address, const sockaddr_in &forwardTo, bool sip) {
        fronts.push_back(std::make_unique<Front>(Front{frontSocket(address), ntohs(address.sin_port), forwardTo, sip}));
        sockets.watch(fronts.back()->fd);
    };
    addFront(parseAddress(options["listen"]), parseAddress(options["sip"]), true);
    // The media range: each port relays to the same port of the media relay.
    if (options.count("media")) {
        const std::string media = options["media"];
        const auto colon = media.rfind(':');
        const auto dash = media.find('-', colon);
        const std::string ip = media.substr(0, colon);
        const int first = std::stoi(media.substr(colon + 1, dash - colon - 1));
        const int last = std::stoi(media.substr(dash + 1));
        for (int port = first; port <= last; ++port)
            addFront(parseAddress(ip + ":" + std::to_string(port)),
                     parseAddress(options["media-relay"] + ":" + std::to_string(port)), false);
    }
    MediaPortOwners mediaPorts;
    std::unordered_map<int, const Front *> frontByFd;
    for (const auto &front : fronts)
        frontByFd[front->fd] = front.get();
    TableLimits limits;
    limits.idle = std::chrono::seconds(numberOption(options, "idle-seconds", 60));
    limits.perSource = numberOption(options, "per-address", limits.perSource);
    limits.inAll = numberOption(options, "in-all", limits.inAll);
    Sessions sessions(limits, [](std::shared_ptr<SealSession> &) {});
    Mappings mappings(limits, sockets);
    std::cout << "Encryption server on " << options["listen"] << " for " << options["sip"]
              << (options.count("media") ? ", media " + options["media"] : std::string()) << std::endl;

    const std::string ping = "\r\n\r\n";
    const std::string pong = "\r\n";
    std::vector<std::uint8_t> buffer(65536 + SealSession::overhead());
    constexpr std::size_t largest = 65536;
    auto lastExpiry = std::chrono::steady_clock::now();
    auto cookieSecretMade = lastExpiry;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastExpiry >= std::chrono::seconds(1)) {
            lastExpiry = now;
            sessions.expireIdle();
            mappings.expireIdle();
        }
        if (now - cookieSecretMade >= std::chrono::minutes(2)) {
            cookieSecretMade = now;
            answerer.changeCookieSecret();
        }
        for (const int fd : sockets.ready(1000)) {
            // A few datagrams per socket and turn, so that a busy one does not starve the others.
            for (int turn = 0; turn < 16; ++turn) {
                sockaddr_in from{};
                socklen_t fromLength = sizeof from;
                const ssize_t received =
                    recvfrom(fd, buffer.data(), largest, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
                if (received <= 0)
                    break;
                const auto size = static_cast<std::size_t>(received);
                const auto found = frontByFd.find(fd);
                if (found == frontByFd.end()) {
                    // From the SIP server or the media relay, for the client behind the mapping.
                    Mapping *mapping = mappings.byBackend(fd);
                    if (!mapping || !mapping->session)
                        break;
                    if (mapping->front->sip)
                        mediaPorts.claim(std::string_view(reinterpret_cast<const char *>(buffer.data()), size),
                                         mapping->session->id());
                    const std::size_t sealed =
                        mapping->session->sealInPlace(mapping->front->port, buffer.data(), size, buffer.size());
                    if (sealed > 0)
                        sendTo(mapping->front->fd, buffer.data(), sealed, mapping->client);
                    continue;
                }
                const Front &front = *found->second;
                if (front.sip && size == HelloSize && buffer[0] == static_cast<std::uint8_t>(SealedKind::Hello)) {
                    if (!answerer.looksGenuine(buffer.data(), size))
                        continue;
                    AnsweredHellos::Key ephemeral{};
                    std::memcpy(ephemeral.data(), buffer.data() + 1, ephemeral.size());
                    if (const auto *again = answeredHellos.find(ephemeral)) {
                        sendTo(front.fd, again->data(), again->size(), from);
                        continue;
                    }
                    const auto at = std::chrono::steady_clock::now();
                    const HelloSource source = sourceOf(from);
                    const bool withCookie = answerer.carriesCookie(buffer.data(), size, source);
                    if (gate.judge(from.sin_addr.s_addr, withCookie, at) == HelloGate::Verdict::AskForCookie) {
                        const auto reply = answerer.cookieReply(buffer.data(), size, source);
                        sendTo(front.fd, reply.data(), reply.size(), from);
                        continue;
                    }
                    auto answered = answerer.answer(buffer.data(), size);
                    if (!answered || sessions.peek(answered->session->id()))
                        continue;
                    sessions.makeRoom(from.sin_addr.s_addr);
                    sessions.insert(answered->session->id(), from.sin_addr.s_addr, answered->session);
                    sendTo(front.fd, answered->answer.data(), answered->answer.size(), from);
                    answeredHellos.remember(ephemeral, std::move(answered->answer), at);
                    continue;
                }
                const auto id = SealSession::idOf(buffer.data(), size);
                std::shared_ptr<SealSession> *session = id ? sessions.find(*id) : nullptr;
                const auto plainSize =
                    session ? (*session)->openInPlace(front.port, buffer.data(), size) : std::nullopt;
                if (!plainSize)
                    continue;
                const std::string_view plain(reinterpret_cast<const char *>(buffer.data()), *plainSize);
                if (front.sip && plain == ping) {
                    // A keep-alive keeps the session and the client's mapping; the pong is shorter than the ping.
                    mappings.find(front, *session, from, false);
                    const auto sealed =
                        (*session)->seal(front.port, reinterpret_cast<const std::uint8_t *>(pong.data()), pong.size());
                    sendTo(front.fd, sealed.data(), sealed.size(), from);
                    continue;
                }
                if (front.sip && isHandshake(plain, options["listen"])) {
                    if (const auto handshake = handshakeAnswer(std::string(plain))) {
                        const auto sealed = (*session)->seal(
                            front.port, reinterpret_cast<const std::uint8_t *>(handshake->data()), handshake->size());
                        sendTo(front.fd, sealed.data(), sealed.size(), from);
                    }
                    continue;
                }
                // A media port carries the call of the session whose SIP negotiated it, and no other.
                if (!front.sip && !mediaPorts.owns(front.port, (*session)->id()))
                    continue;
                Mapping *mapping = mappings.find(front, *session, from, true);
                if (!mapping)
                    continue;
                sendTo(mapping->backend, buffer.data(), *plainSize, front.forwardTo);
            }
        }
    }
}
