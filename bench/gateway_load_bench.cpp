// The encryption server under load. Simulated clients on loopback: each makes the handshake and a registration
// through one encryption server (which answers the registration itself), places a call whose answer (from a
// stand-in registrar, naming the media relay's port) binds its media port to its session, and holds that G.711
// call, whose RTP goes both ways, 50 packets a second each way, through the encryption server and rtpengine
// behind it to a plain far end; beside that, rtpengine alone forwards the same streams between plain ends. For
// each number of calls it prints the packet loss, the one-way delay (median and 99th percentile, both
// directions together) of both set-ups and what the encryption server adds, and the encryption server's CPU
// per 1,000 packets a second it receives, with the calls one core would hold at that rate. First it prints
// what one handshake costs.
//   bench_gateway_load [--seconds N] [CALLS...]        (default: 10 s, 50 200 500 calls)
// Everything runs on this machine: the simulator, rtpengine and the encryption server share its cores.
#include "telephony/engine/seal_handshake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Passed to posix_spawnp, so each server inherits this process's environment, including the PATH
// used to find rtpengine.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// On Linux the whole 127/8 block reaches the local host, so each role sends from its own address
// without any extra interface.
constexpr const char *RelayAddress = "127.0.0.25";  // rtpengine
constexpr const char *GatewayMedia = "127.0.0.23";  // the encryption server's media address
constexpr const char *CallerAddress = "127.0.0.30"; // the simulated softphones
constexpr const char *FarAddress = "127.0.0.31";    // the far ends
// UDP port of rtpengine's control protocol, passed to it as --listen-ng and used by
// MediaRelayControl.
constexpr std::uint16_t NgPort = 22390;
constexpr std::uint16_t GatewayPort = 45090;
constexpr std::uint16_t SipServerPort = 45091; // stands in for the registrar behind the encryption server
// One media port range, 3000 ports, given both to rtpengine and to the encryption server's
// --media.
constexpr int PortMin = 30000;
constexpr int PortMax = 32999;
// 160 bytes is 8000 samples a second × 0.02 s × one byte per G.711 sample.
constexpr std::size_t PayloadSize = 160; // 20 ms of G.711
// Fixed RTP header only, with no CSRC list or extension.
constexpr std::size_t RtpHeader = 12;

// Builds an IPv4 address with the address and port in network byte order. Port 0 lets the kernel
// choose a port when the socket is bound.
sockaddr_in address(const std::string &ip, std::uint16_t port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &to.sin_addr);
    to.sin_port = htons(port);
    return to;
}

// Binds a UDP socket to an ephemeral port on ip and throws if that fails. It asks for a 4 MiB (4
// << 20 = 4,194,304 byte) receive buffer so bursts from hundreds of calls wait in the socket until
// the epoll loop drains them; the kernel may cap this request without error.
int boundSocket(const std::string &ip)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in local = address(ip, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0)
        throw std::runtime_error("cannot bind on " + ip);
    const int size = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return fd;
}

// Reads back the port the kernel chose, for SDP bodies and Via/Contact headers.
std::uint16_t portOf(int fd)
{
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size);
    return ntohs(local.sin_port);
}

// A datagram within the time-out, or nothing.
std::optional<std::vector<std::uint8_t>> receive(int fd, int timeoutMs)
{
    // Splits the time-out into seconds and microseconds: 1500 ms becomes {1, 500000}. A zero
    // time-out would mean no limit, but every caller passes at least 200 ms.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A 65536-byte buffer holds any UDP datagram and is trimmed to the received size. Any error, a
    // time-out included, gives nullopt.
    std::vector<std::uint8_t> buffer(65536);
    const ssize_t size = recv(fd, buffer.data(), buffer.size(), 0);
    if (size < 0)
        return std::nullopt;
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

// The send result is not checked. Datagrams that go missing show up as loss or as time-outs
// further on.
void sendTo(int fd, const std::uint8_t *data, std::size_t size, const sockaddr_in &to)
{
    sendto(fd, data, size, 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

// A server of the benchmark, started without a shell and ended by its pid.
class Server {
public:
    // The child's stdout is opened on logFile (truncated, mode 0600) and stderr is then duplicated
    // onto it. The dup2 must come after the open, so that both streams land in the one log.
    Server(const std::vector<std::string> &arguments, const std::string &logFile)
    {
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // posix_spawnp searches PATH when argv[0] has no '/'. The argv pointers point into
        // arguments, which outlives the call.
        const int failed = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            throw std::runtime_error("cannot start " + arguments[0]);
    }
    // SIGTERM and then waitpid reaps the child, so it has exited and closed its sockets before the
    // next measure starts a fresh server.
    ~Server()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // User and system CPU so far, in seconds.
    double cpuSeconds() const
    {
        // The command name in /proc/PID/stat is in parentheses and may contain spaces, so
        // splitting starts two characters past the last ')', with the state field. The times are
        // in clock ticks: 250 ticks at 100 per second is 2.5 s. If fewer than 13 fields are found,
        // it returns 0.
        std::ifstream stat("/proc/" + std::to_string(m_pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::string rest = text.substr(text.rfind(')') + 2);
        std::vector<std::string> fields;
        for (std::size_t start = 0, end; start < rest.size(); start = end + 1) {
            end = rest.find(' ', start);
            if (end == std::string::npos)
                end = rest.size();
            fields.push_back(rest.substr(start, end - start));
        }
        // utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the name.
        return fields.size() > 12 ? (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK))
                                  : 0.0;
    }

private:
    pid_t m_pid = -1;
};

// rtpengine's control protocol: bencoded dictionaries over UDP.
class MediaRelayControl {
public:
    // The control socket sits on an ephemeral loopback port, and every request goes to NgPort.
    MediaRelayControl()
        : m_fd(boundSocket("127.0.0.1"))
        , m_to(address("127.0.0.1", NgPort))
    {
    }
    ~MediaRelayControl() { close(m_fd); }

    // Sends up to 50 pings. Each waits at most 200 ms for a matching reply, so rtpengine has about
    // ten seconds to come up.
    bool ready()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (request({{"command", "ping"}}).find("pong") != std::string::npos)
                return true;
        }
        return false;
    }
    // The SDP rtpengine gives back.
    std::string offerOrAnswer(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        // Finds the bencoded key "3:sdp" and reads its value's length prefix. For example,
        // "3:sdp120:v=0..." gives 120, and the 120 bytes after that colon are returned. A reply
        // without an SDP, or an empty reply after a time-out, throws with the reply text.
        const std::string reply = request(entries);
        const std::size_t at = reply.find("3:sdp");
        if (at == std::string::npos)
            throw std::runtime_error("rtpengine refused: " + reply);
        const std::size_t colon = reply.find(':', at + 5);
        const std::size_t length = std::stoul(reply.substr(at + 5, colon - at - 5));
        return reply.substr(colon + 1, length);
    }

private:
    // A message is the cookie, a space, then a dictionary written as d…e with each key and value
    // as length:bytes. With cookie 1, {"command","ping"} becomes "1 d7:command4:pinge". Entries go
    // out in the order given; callers list keys in sorted order, as bencoded dictionaries require.
    std::string request(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        const std::string cookie = std::to_string(++m_cookie);
        std::string message = cookie + " d";
        for (const auto &[key, value] : entries)
            message += std::to_string(key.size()) + ":" + key + std::to_string(value.size()) + ":" + value;
        message += "e";
        sendTo(m_fd, reinterpret_cast<const std::uint8_t *>(message.data()), message.size(), m_to);
        // Replies with another cookie, such as late answers to earlier requests that timed out,
        // are skipped. After 200 ms of silence the request gives an empty string.
        for (;;) {
            const auto reply = receive(m_fd, 200);
            if (!reply)
                return {};
            const std::string text(reply->begin(), reply->end());
            if (text.rfind(cookie + " ", 0) == 0)
                return text;
        }
    }

    int m_fd;
    sockaddr_in m_to;
    // Incremented before each request, so every reply can be matched to the request that asked for
    // it.
    int m_cookie = 0;
};

// A minimal SDP offering only PCMU (payload 0) at ip:port, sending and receiving.
std::string sdpOf(const std::string &ip, std::uint16_t port)
{
    return "v=0\r\no=- 1 1 IN IP4 " + ip + "\r\ns=-\r\nc=IN IP4 " + ip + "\r\nt=0 0\r\nm=audio " +
           std::to_string(port) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n";
}

// Where an SDP's audio goes.
sockaddr_in mediaOf(const std::string &sdp)
{
    // Uses the first c= line and the first m=audio line. The address runs to the end of its line.
    // stoi reads the port and stops at the space before the profile.
    const std::size_t c = sdp.find("c=IN IP4 ");
    const std::size_t m = sdp.find("m=audio ");
    if (c == std::string::npos || m == std::string::npos)
        throw std::runtime_error("no audio in " + sdp);
    const std::string ip = sdp.substr(c + 9, sdp.find_first_of("\r\n", c) - c - 9);
    return address(ip, static_cast<std::uint16_t>(std::stoi(sdp.substr(m + 8))));
}

// One simulated call: the softphone's end (sealed when through the encryption server) and the far end.
struct Call {
    // UDP sockets for the two ends, -1 until setUpCalls binds them.
    int caller = -1;
    int far = -1;
    // Where the caller's packets go: the encryption server's media address when through it,
    // otherwise rtpengine.
    sockaddr_in callerSendsTo{};
    sockaddr_in farSendsTo{};
    std::shared_ptr<SealSession> session; // none for rtpengine alone
    // One RTP sequence number per call, used by both directions; as a uint16_t it wraps after
    // 65535.
    std::uint16_t sequence = 0;
};

// The handshake and a registration through the encryption server, from the caller's own SIP socket; then an
// INVITE, answered by the stand-in registrar with the media relay's session description naming the call's
// media port, which binds that port to the caller's session at the encryption server.
std::shared_ptr<SealSession> registerThroughGateway(const RootKey &root, int sipServer, std::uint16_t mediaPort)
{
    // Each registration uses a new SIP socket, so each caller's handshake comes from its own port.
    // The socket is closed once the call is answered.
    const int sip = boundSocket(CallerAddress);
    const sockaddr_in gateway = address("127.0.0.1", GatewayPort);
    ClientHello hello(root);
    std::shared_ptr<SealSession> session;
    // Makes up to five tries, each waiting 500 ms. A cookie answer makes the hello take the cookie
    // and send again at once, which uses up a try.
    for (int attempt = 0; attempt < 5 && !session; ++attempt) {
        sendTo(sip, hello.datagram().data(), hello.datagram().size(), gateway);
        if (const auto answer = receive(sip, 500)) {
            // Many callers from one address: past its budget the server asks for a cookie first.
            if (hello.takeCookie(answer->data(), answer->size()))
                continue;
            if (const auto agreed = hello.accept(answer->data(), answer->size()))
                session = agreed->session;
        }
    }
    if (!session)
        throw std::runtime_error("the encryption server did not answer the handshake");
    // The Via and Contact headers name the socket's real port, so the server's answers come back
    // to this socket.
    const std::string request = "REGISTER sip:127.0.0.1:" + std::to_string(GatewayPort) +
                                " SIP/2.0\r\nVia: SIP/2.0/UDP " + CallerAddress + ":" + std::to_string(portOf(sip)) +
                                ";branch=z9hG4bKbench\r\nFrom: <sip:1001@127.0.0.1>;tag=b\r\nTo: "
                                "<sip:1001@127.0.0.1>\r\nCall-ID: bench\r\nCSeq: 1 REGISTER\r\nContact: <sip:1001@" +
                                CallerAddress + ":" + std::to_string(portOf(sip)) +
                                ">\r\nExpires: 300\r\nContent-Length: 0\r\n\r\n";
    // Sealed under GatewayPort, the same number used to open the reply. Only a reply beginning
    // "SIP/2.0 200" counts as registered.
    const auto sealed =
        session->seal(GatewayPort, reinterpret_cast<const std::uint8_t *>(request.data()), request.size());
    sendTo(sip, sealed.data(), sealed.size(), gateway);
    const auto answer = receive(sip, 1000);
    const auto plain = answer ? session->open(GatewayPort, answer->data(), answer->size()) : std::nullopt;
    if (!plain || std::string(plain->begin(), plain->end()).rfind("SIP/2.0 200", 0) != 0)
        throw std::runtime_error("the registration was not answered");

    const std::string invite = "INVITE sip:9000@127.0.0.1 SIP/2.0\r\nCall-ID: bench-call\r\nCSeq: 1 INVITE\r\n"
                               "Content-Length: 0\r\n\r\n";
    const auto sealedInvite =
        session->seal(GatewayPort, reinterpret_cast<const std::uint8_t *>(invite.data()), invite.size());
    sendTo(sip, sealedInvite.data(), sealedInvite.size(), gateway);
    std::vector<std::uint8_t> buffer(65536);
    sockaddr_in backend{};
    socklen_t backendSize = sizeof backend;
    timeval limit{1, 0};
    setsockopt(sipServer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (recvfrom(sipServer, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&backend), &backendSize) < 0)
        throw std::runtime_error("the INVITE did not reach the registrar");
    const std::string description =
        std::string("v=0\r\nc=IN IP4 ") + GatewayMedia + "\r\nm=audio " + std::to_string(mediaPort) + " RTP/AVP 0\r\n";
    // Content-Length is the byte count of the SDP body that follows.
    const std::string ok = "SIP/2.0 200 OK\r\nCall-ID: bench-call\r\nCSeq: 1 INVITE\r\nContent-Length: " +
                           std::to_string(description.size()) + "\r\n\r\n" + description;
    sendTo(sipServer, reinterpret_cast<const std::uint8_t *>(ok.data()), ok.size(), backend);
    // Any datagram that opens under the session counts as the call being accepted; its content is
    // not checked.
    const auto accepted = receive(sip, 1000);
    const auto acceptedPlain = accepted ? session->open(GatewayPort, accepted->data(), accepted->size()) : std::nullopt;
    close(sip);
    if (!acceptedPlain)
        throw std::runtime_error("the call was not answered");
    return session;
}

// For each call this binds two sockets and asks rtpengine for an offer (from the caller) and an
// answer (from the far end) under call-id bench-i. The offer's SDP says where the far end sends,
// and the answer's SDP says where the caller sends. With a root key, each call also gets its own
// session through the encryption server. The calls are set up one after another.
std::vector<Call> setUpCalls(int count, MediaRelayControl &control, const RootKey *root, int sipServer)
{
    std::vector<Call> calls(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Call &call = calls[static_cast<std::size_t>(i)];
        call.caller = boundSocket(CallerAddress);
        call.far = boundSocket(FarAddress);
        const std::string id = "bench-" + std::to_string(i);
        const std::string toFar = control.offerOrAnswer({{"call-id", id},
                                                         {"command", "offer"},
                                                         {"from-tag", "caller"},
                                                         {"sdp", sdpOf(CallerAddress, portOf(call.caller))}});
        // The far end reaches rtpengine itself; only the callers see the encryption server's media address.
        call.farSendsTo = mediaOf(toFar);
        call.farSendsTo.sin_addr = address(RelayAddress, 0).sin_addr;
        const std::string toCaller = control.offerOrAnswer({{"call-id", id},
                                                            {"command", "answer"},
                                                            {"from-tag", "caller"},
                                                            {"sdp", sdpOf(FarAddress, portOf(call.far))},
                                                            {"to-tag", "far"}});
        // Through the encryption server, this is its media address, at the port rtpengine chose
        // for the caller's side.
        call.callerSendsTo = mediaOf(toCaller);
        if (root)
            call.session = registerThroughGateway(*root, sipServer, ntohs(call.callerSendsTo.sin_port));
    }
    return calls;
}

// sent counts the packets of both directions stamped inside the window; received counts those of
// them that arrived; receivedByCallers is the part that arrived at the caller sockets; delaysMs
// has one entry per arrival; the CPU fields are seconds over the window.
struct Figures {
    std::size_t sent = 0;
    std::size_t received = 0;
    std::size_t receivedByCallers = 0;
    std::vector<double> delaysMs;
    double gatewayCpu = 0;
    double relayCpu = 0;
    double seconds = 0;
};

// Steady-clock nanoseconds. They are written into packets and read back in this same process, so
// the clock's epoch never matters.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Sends every call's packet both ways every 20 ms for the warm-up and the window, and receives them, noting
// the delay of those sent within the window.
Figures runTraffic(std::vector<Call> &calls, double windowSeconds, const Server *gateway, const Server &relay)
{
    // Each socket is registered with data.u64 = index × 2, plus 1 for the far end. Call 7's far
    // socket gets 15, which the receive loop splits with >> 1 and & 1.
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        for (const int fd : {calls[i].caller, calls[i].far}) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = (std::uint64_t(i) << 1) | (fd == calls[i].far ? 1 : 0);
            epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
        }
    }
    // The first two seconds are a warm-up: packets flow but are not counted. The window runs from
    // windowStart to windowEnd in nanoseconds.
    const auto warmUp = std::chrono::seconds(2);
    const auto start = Clock::now();
    const std::int64_t windowStart = nowNs() + std::chrono::nanoseconds(warmUp).count();
    const std::int64_t windowEnd = windowStart + static_cast<std::int64_t>(windowSeconds * 1e9);
    // sending turns false when the sender thread ends, which starts the receiver's 500 ms drain.
    std::atomic<bool> sending{true};
    std::atomic<std::size_t> sentInWindow{0};
    Figures figures;
    double gatewayCpuStart = 0;
    double relayCpuStart = 0;

    std::thread sender([&] {
        // Sized for a sealed packet: header, payload and the seal's overhead. Its size is passed
        // to sealInPlace as the room available.
        std::vector<std::uint8_t> packet(RtpHeader + PayloadSize + SealSession::overhead());
        // Calls do not start in step: each millisecond of the 20 sends the packets of a twentieth of them.
        constexpr std::size_t Slices = 20;
        // tick advances 1 ms per slice from a fixed start, and sleep_until aims at that absolute
        // time, so a late slice does not push the later ones back. Each call comes round every 20
        // slices, that is 20 ms, which gives 50 packets a second each way.
        auto tick = start;
        for (std::size_t slice = 0; nowNs() < windowEnd; slice = (slice + 1) % Slices) {
            // Slice s covers calls s, s+20, s+40 and so on. With 500 calls, each millisecond sends
            // for 25 calls, 50 packets in all.
            for (std::size_t index = slice; index < calls.size(); index += Slices) {
                Call &call = calls[index];
                // Incremented once per visit, and both directions carry the same number. The
                // timestamp advances 160 samples per packet.
                ++call.sequence;
                for (const bool fromCaller : {true, false}) {
                    std::memset(packet.data(), 0, RtpHeader + PayloadSize);
                    // 0x80 is RTP version 2 with no padding, extension or CSRC. Byte 1 stays zero,
                    // which is payload type 0 (PCMU).
                    packet[0] = 0x80;
                    packet[2] = static_cast<std::uint8_t>(call.sequence >> 8);
                    packet[3] = static_cast<std::uint8_t>(call.sequence);
                    const std::uint32_t timestamp = std::uint32_t(call.sequence) * 160;
                    // The SSRC is distinct per call and direction: index × 2, plus 1 when sent
                    // from the caller.
                    const std::uint32_t ssrc = htonl(static_cast<std::uint32_t>(index) * 2 + fromCaller);
                    const std::uint32_t stamp = htonl(timestamp);
                    std::memcpy(packet.data() + 4, &stamp, 4);
                    std::memcpy(packet.data() + 8, &ssrc, 4);
                    const std::int64_t sentAt = nowNs();
                    // The send time goes into the first eight payload bytes in host order and is
                    // read back here. On the caller's side it sits inside the sealed part.
                    std::memcpy(packet.data() + RtpHeader, &sentAt, sizeof sentAt);
                    std::size_t size = RtpHeader + PayloadSize;
                    // Only the caller's side is sealed, keyed by its media port. sealInPlace
                    // returns the new length.
                    if (fromCaller && call.session)
                        size = call.session->sealInPlace(ntohs(call.callerSendsTo.sin_port), packet.data(), size,
                                                         packet.size());
                    sendTo(fromCaller ? call.caller : call.far, packet.data(), size,
                           fromCaller ? call.callerSendsTo : call.farSendsTo);
                    // Counted by the same send-time test the receiver applies, so sent and
                    // received cover the same packets.
                    if (sentAt >= windowStart && sentAt < windowEnd)
                        ++sentInWindow;
                }
            }
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
        }
        sending = false;
    });

    std::vector<std::uint8_t> buffer(65536);
    epoll_event events[512];
    // CPU is read once when the window opens and once when sending stops, so both server figures
    // cover the window.
    bool windowOpen = false;
    Clock::time_point stoppedAt{};
    for (;;) {
        if (!windowOpen && nowNs() >= windowStart) {
            windowOpen = true;
            gatewayCpuStart = gateway ? gateway->cpuSeconds() : 0;
            relayCpuStart = relay.cpuSeconds();
        }
        // After sending stops, receiving goes on for 500 ms to collect packets still in flight.
        // These checks run at each epoll wake-up or every 50 ms.
        if (!sending && stoppedAt == Clock::time_point{}) {
            stoppedAt = Clock::now();
            if (gateway)
                figures.gatewayCpu = gateway->cpuSeconds() - gatewayCpuStart;
            figures.relayCpu = relay.cpuSeconds() - relayCpuStart;
        }
        if (stoppedAt != Clock::time_point{} && Clock::now() - stoppedAt > std::chrono::milliseconds(500))
            break;
        const int count = epoll_wait(epoll, events, 512, 50);
        for (int e = 0; e < count; ++e) {
            Call &call = calls[events[e].data.u64 >> 1];
            const bool atFar = events[e].data.u64 & 1;
            const int fd = atFar ? call.far : call.caller;
            // Drains each ready socket with MSG_DONTWAIT until it would block, since one epoll
            // report can stand for many datagrams.
            for (;;) {
                const ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (size <= 0)
                    break;
                const std::int64_t arrived = nowNs();
                std::size_t plain = static_cast<std::size_t>(size);
                // Packets at the caller arrive sealed from the encryption server. Any that do not
                // open are skipped and never counted.
                if (!atFar && call.session) {
                    const auto opened =
                        call.session->openInPlace(ntohs(call.callerSendsTo.sin_port), buffer.data(), plain);
                    if (!opened)
                        continue;
                    plain = *opened;
                }
                // Datagrams too short to hold the send time are dropped, and so are packets sent
                // outside the window.
                if (plain < RtpHeader + sizeof(std::int64_t))
                    continue;
                std::int64_t sentAt = 0;
                std::memcpy(&sentAt, buffer.data() + RtpHeader, sizeof sentAt);
                if (sentAt < windowStart || sentAt >= windowEnd)
                    continue;
                ++figures.received;
                figures.receivedByCallers += atFar ? 0 : 1;
                // The delay is arrival minus send time, in milliseconds, from one clock. Both
                // directions go into the same list.
                figures.delaysMs.push_back(double(arrived - sentAt) / 1e6);
            }
        }
    }
    sender.join();
    close(epoll);
    // Read after join, so the count is final.
    figures.sent = sentInWindow;
    figures.seconds = windowSeconds;
    return figures;
}

// Takes the value at index fraction × (n − 1), truncated. For 1000 values at 0.99 that is index
// 989, the 990th smallest. nth_element works on the copy, and an empty list gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(fraction * double(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Starts a fresh rtpengine, and the encryption server when asked, for every run. The Server
// destructors stop them when measure returns or throws.
Figures measure(int callCount, double seconds, bool throughGateway, const std::string &buildDir)
{
    // Through the encryption server, the '!' form gives rtpengine GatewayMedia as a second address
    // to name in the SDP it returns.
    const std::string interface = throughGateway ? std::string(RelayAddress) + "!" + GatewayMedia : RelayAddress;
    // --table=-1 keeps forwarding in rtpengine's own process, so the work shows in
    // relay.cpuSeconds.
    const Server relay({"rtpengine", "--interface=" + interface, "--listen-ng=127.0.0.1:" + std::to_string(NgPort),
                        "--port-min=" + std::to_string(PortMin), "--port-max=" + std::to_string(PortMax), "--table=-1",
                        "--foreground", "--log-stderr", "--log-level=3"},
                       "/tmp/bench-gateway-load-rtpengine.log");
    std::unique_ptr<Server> gateway;
    int sipServer = -1;
    std::optional<RootKey> root;
    if (throughGateway) {
        const std::string deployment = buildDir + "/deploy/xdg/Quorvane/Quorvane.conf";
        gateway = std::make_unique<Server>(
            std::vector<std::string>{
                buildDir + "/tools/gateway/quorvane-gateway", "--listen", "127.0.0.1:" + std::to_string(GatewayPort),
                "--sip", "127.0.0.1:" + std::to_string(SipServerPort), "--deployment", deployment, "--server-key",
                buildDir + "/test-ca/gateway.key", "--media",
                std::string(GatewayMedia) + ":" + std::to_string(PortMin) + "-" + std::to_string(PortMax),
                "--media-relay", RelayAddress, "--per-address", "100000", "--in-all", "100000"},
            "/tmp/bench-gateway-load-gateway.log");
        // Reads three keys from the deployment file, taking the value after the first '=' and
        // stripping surrounding double quotes: KEY="abc" gives abc. A later line with the same key
        // overrides an earlier one.
        std::ifstream file(deployment);
        std::string line;
        std::string encryptionKey;
        std::string handshakeKey;
        std::string serverKey;
        while (std::getline(file, line)) {
            const auto value = [&line] {
                std::string text = line.substr(line.find('=') + 1);
                if (text.size() >= 2 && text.front() == '"')
                    text = text.substr(1, text.size() - 2);
                return text;
            };
            if (line.rfind("ENCRYPTION_KEY=", 0) == 0)
                encryptionKey = value();
            if (line.rfind("HANDSHAKE_KEY=", 0) == 0)
                handshakeKey = value();
            if (line.rfind("ENCRYPTION_SERVER_KEY=", 0) == 0)
                serverKey = value();
        }
        // Throws if derive yields no root key.
        root = RootKey::derive(encryptionKey, handshakeKey, serverKey);
        if (!root)
            throw std::runtime_error("no keys in " + deployment);
    }
    MediaRelayControl control;
    if (!control.ready())
        throw std::runtime_error("rtpengine did not start (see /tmp/bench-gateway-load-rtpengine.log)");
    // The encryption server binds its thousands of media ports before it answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(throughGateway ? 500 : 0));
    if (throughGateway) {
        sipServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in at = address("127.0.0.1", SipServerPort);
        if (sipServer < 0 || bind(sipServer, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0)
            throw std::runtime_error("cannot bind the stand-in registrar");
    }
    std::vector<Call> calls = setUpCalls(callCount, control, root ? &*root : nullptr, sipServer);
    Figures figures = runTraffic(calls, seconds, gateway.get(), relay);
    // The call sockets are closed here; the servers stop when measure returns.
    for (const Call &call : calls) {
        close(call.caller);
        close(call.far);
    }
    if (sipServer >= 0)
        close(sipServer);
    return figures;
}

// What one handshake costs each side, on this machine's one core.
void printHandshakeCost()
{
    // Times 2000 of each step as a batch: making hellos, answering them, accepting the answers,
    // then looksGenuine over the same hellos. micros divides each batch by rounds, so 2000 answers
    // taking 0.5 s report 250 µs each.
    const ServerKeyPair keys = ServerKeyPair::generate();
    const RootKey root = *RootKey::derive("5829301746381920", "bench-handshake-key", keys.publicText());
    const HelloAnswerer answerer(root, keys);
    constexpr int rounds = 2000;
    std::vector<std::unique_ptr<ClientHello>> hellos;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        hellos.push_back(std::make_unique<ClientHello>(root));
    const auto helloMade = std::chrono::steady_clock::now();
    std::vector<std::vector<std::uint8_t>> answers;
    for (const auto &hello : hellos)
        answers.push_back(answerer.answer(hello->datagram().data(), hello->datagram().size())->answer);
    const auto answered = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        hellos[std::size_t(i)]->accept(answers[std::size_t(i)].data(), answers[std::size_t(i)].size());
    const auto accepted = std::chrono::steady_clock::now();
    // The first-look time is printed only if at least one hello passed looksGenuine; otherwise 0
    // is shown.
    int firstLooks = 0;
    for (const auto &hello : hellos)
        firstLooks += answerer.looksGenuine(hello->datagram().data(), hello->datagram().size()) ? 1 : 0;
    const auto looked = std::chrono::steady_clock::now();
    const auto micros = [](auto from, auto to) {
        return std::chrono::duration<double, std::micro>(to - from).count() / rounds;
    };
    std::printf("handshake: client hello %.1f us, server answer %.1f us (its first look %.2f us), "
                "client accept %.1f us\n",
                micros(started, helloMade), micros(helloMade, answered), firstLooks ? micros(accepted, looked) : 0.0,
                micros(answered, accepted));
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 10;
    std::vector<int> callCounts;
    // --seconds N sets the window length; every other argument is read as a call count.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else
            callCounts.push_back(std::stoi(argv[i]));
    }
    if (callCounts.empty())
        callCounts = {50, 200, 500};
    // The encryption server holds a socket per media port and per mapping.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    // BENCH_BUILD_DIR comes from the build and names the directory holding the encryption server,
    // its deployment file and its test key.
    const std::string buildDir = BENCH_BUILD_DIR;

    printHandshakeCost();
    std::printf(
        "calls | set-up             | loss %%  | delay ms median / p99 | server CPU %% | CPU %% per 1000 pkt/s\n");
    for (const int calls : callCounts) {
        try {
            // For each count, rtpengine alone runs first, then the run through the encryption
            // server. A throw from either skips that count's rows and prints the error.
            const Figures alone = measure(calls, seconds, false, buildDir);
            const Figures through = measure(calls, seconds, true, buildDir);
            for (const auto &[name, figures] :
                 {std::pair{"rtpengine alone   ", &alone}, {"encryption server", &through}}) {
                // Received is capped at sent, so loss never goes negative: 10000 sent and 9950
                // received gives 0.5 %.
                const double loss = figures->sent
                                        ? 100.0 * double(figures->sent - std::min(figures->sent, figures->received)) /
                                              double(figures->sent)
                                        : 0;
                // Percent of one core over the window: the encryption server's CPU on its own row,
                // rtpengine's on the other.
                const double cpuPercent =
                    100.0 * (figures == &through ? figures->gatewayCpu : figures->relayCpu) / figures->seconds;
                // Either server receives every packet sent: the caller's and the far end's.
                const double rate = double(figures->sent) / figures->seconds;
                std::printf("%5d | %s  | %7.3f | %8.3f / %8.3f   | %6.1f       | %6.2f   (%zu of %zu came back to the "
                            "callers)\n",
                            calls, name, loss, percentile(figures->delaysMs, 0.5), percentile(figures->delaysMs, 0.99),
                            cpuPercent, rate > 0 ? cpuPercent / (rate / 1000.0) : 0.0, figures->receivedByCallers,
                            figures->sent / 2);
            }
            // The added delay is the difference of the two medians (and of the two p99s), not a
            // per-packet difference.
            const double addedMedian = percentile(through.delaysMs, 0.5) - percentile(alone.delaysMs, 0.5);
            const double addedP99 = percentile(through.delaysMs, 0.99) - percentile(alone.delaysMs, 0.99);
            const double gatewayPercent = 100.0 * through.gatewayCpu / through.seconds;
            // Calls one core holds = 100 % ÷ (CPU % ÷ calls): 200 calls at 40 % gives 500.
            std::printf("%5d | added by the encryption server: %.3f ms median, %.3f ms p99; rtpengine CPU %.1f %%;"
                        " one core holds about %.0f calls at this rate\n",
                        calls, addedMedian, addedP99, 100.0 * through.relayCpu / through.seconds,
                        gatewayPercent > 0 ? 100.0 * calls / gatewayPercent : 0.0);
        } catch (const std::exception &error) {
            std::printf("%5d | failed: %s\n", calls, error.what());
        }
        // Flushes after each count, so results show while the next count runs.
        std::fflush(stdout);
    }
    return 0;
}
