#include "sip_relay.h"

#include "media_offer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t MaxDatagram = 65536;
// A ping is an empty keep-alive; the encryption server answers it with a shorter pong.
const std::string Ping = "\r\n\r\n";
const std::string PongStart = "\r\n";

int udpSocket(in_addr_t address)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool connectTo(int fd, const sockaddr_in &peer)
{
    return ::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0;
}

bool startsWithNoCase(const std::string &text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

SipRelay::SipRelay()
    : m_buffer(MaxDatagram)
{
    m_local = udpSocket(INADDR_LOOPBACK);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    if (m_local >= 0 && ::getsockname(m_local, reinterpret_cast<sockaddr *>(&bound), &size) == 0)
        m_localPort = ntohs(bound.sin_port);
    m_ownRoute = "sip:127.0.0.1:" + std::to_string(m_localPort) + ";lr";
}

SipRelay::~SipRelay()
{
    closeServerSocket();
    if (m_local >= 0)
        ::close(m_local);
}

bool SipRelay::attachEngine(std::uint16_t enginePort)
{
    sockaddr_in engine{};
    engine.sin_family = AF_INET;
    engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    engine.sin_port = htons(enginePort);
    return m_local >= 0 && connectTo(m_local, engine);
}

void SipRelay::closeServerSocket()
{
    if (m_remote >= 0)
        ::close(m_remote);
    m_remote = -1;
}

bool SipRelay::setServer(const RootKey &root, const sockaddr_in &server)
{
    m_root = root;
    m_server = server;
    m_keyring->clear();
    m_hello.reset();
    m_run.reset();
    m_waiting.clear();
    m_proxyRoute.clear();
    m_refused = m_away = m_restarted = false;
    m_pingAnswered = true;
    m_unsealable.clear();
    m_lastPing = {};
    if (!reopen())
        return false;
    keepAlive();
    return true;
}

void SipRelay::clearServer()
{
    closeServerSocket();
    m_root.reset();
    m_keyring->clear();
    m_hello.reset();
    m_waiting.clear();
}

bool SipRelay::reopen()
{
    closeServerSocket();
    if (!m_root)
        return false;
    // The network's side of the path: any address, but connected to the one server.
    m_remote = udpSocket(INADDR_ANY);
    if (m_remote >= 0 && !connectTo(m_remote, m_server))
        closeServerSocket();
    return m_remote >= 0;
}

void SipRelay::pump(Clock::time_point now)
{
    pumpFromEngine(now);
    pumpFromServer();
}

void SipRelay::pumpFromServer()
{
    fromServer();
}

void SipRelay::pumpFromEngine(Clock::time_point now)
{
    fromEngine();
    keepAlive(now);
}

void SipRelay::keepAlive(Clock::time_point now)
{
    if (m_remote < 0 || !m_root)
        return;
    const bool inSession = m_keyring->current() != nullptr;
    // No session yet, or a ping went unanswered: the server may have restarted and forgotten the session, and a
    // new handshake tells. The session in use stays until the new one is agreed.
    if (!m_hello && (!inSession || (!m_pingAnswered && now - m_lastPing >= PongWait))) {
        m_hello = std::make_unique<ClientHello>(*m_root);
        m_helloSent = {};
        m_helloDelay = HelloRetry;
    }
    // Sent again while unanswered, less and less often, down to once a keep-alive interval.
    if (m_hello && now - m_helloSent >= m_helloDelay) {
        if (m_helloSent != Clock::time_point{})
            m_helloDelay = std::min<Clock::duration>(m_helloDelay * 2, KeepAliveInterval);
        m_helloSent = now;
        sendSealed(m_hello->datagram());
    }
    if (inSession && now - m_lastPing >= KeepAliveInterval) {
        m_lastPing = now;
        m_pingAnswered = false;
        send(Ping);
    }
}

void SipRelay::send(const std::string &plain)
{
    if (m_remote < 0 || !m_root)
        return;
    const auto session = m_keyring->current();
    if (!session) {
        if (m_waiting.size() < MaxWaiting)
            m_waiting.push_back(plain);
        return;
    }
    sendSealed(session->seal(sipStream(), reinterpret_cast<const std::uint8_t *>(plain.data()), plain.size()));
}

void SipRelay::sendSealed(const std::vector<std::uint8_t> &datagram)
{
    if (::send(m_remote, datagram.data(), datagram.size(), 0) < 0 && errno == ECONNREFUSED) {
        m_refused = true;
        m_away = true;
    }
}

void SipRelay::fromEngine()
{
    for (;;) {
        const ssize_t size = ::recv(m_local, m_buffer.data(), m_buffer.size(), 0);
        if (size < 0)
            return;
        send(towardsServer(
            std::string(reinterpret_cast<const char *>(m_buffer.data()), static_cast<std::size_t>(size))));
    }
}

void SipRelay::fromServer()
{
    if (m_remote < 0)
        return;
    for (;;) {
        const ssize_t size = ::recv(m_remote, m_buffer.data(), m_buffer.size(), 0);
        if (size < 0) {
            // The kernel reports a closed port on a connected socket at the next receive.
            if (errno == ECONNREFUSED) {
                m_refused = true;
                m_away = true;
                continue;
            }
            return;
        }
        const auto length = static_cast<std::size_t>(size);
        if (m_hello) {
            if (const auto answer = m_hello->accept(m_buffer.data(), length)) {
                agreed(*answer);
                continue;
            }
            // A server under load asks for proof that we hear at our address: the hello goes again with it.
            if (m_hello->takeCookie(m_buffer.data(), length)) {
                sendSealed(m_hello->datagram());
                continue;
            }
        }
        const auto session = m_keyring->find(m_buffer.data(), length);
        const auto plain = session ? session->openInPlace(sipStream(), m_buffer.data(), length) : std::nullopt;
        if (!plain)
            continue;
        heard(std::string(reinterpret_cast<const char *>(m_buffer.data()), *plain));
    }
}

void SipRelay::agreed(const ClientHello::Agreed &agreed)
{
    m_hello.reset();
    m_keyring->adopt(agreed.session);
    // Another run of the server has forgotten the registration made through its predecessor.
    if (m_run && *m_run != agreed.run)
        m_restarted = true;
    m_run = agreed.run;
    m_pingAnswered = true;
    noteHeard();
    for (; !m_waiting.empty(); m_waiting.pop_front())
        send(m_waiting.front());
}

void SipRelay::noteHeard()
{
    if (m_away) {
        m_away = false;
        m_restarted = true;
    }
}

void SipRelay::heard(const std::string &plain)
{
    noteHeard();
    if (plain.starts_with(PongStart) && plain.size() <= PongStart.size() + 64) {
        m_pingAnswered = true;
        return;
    }
    std::string message = towardsEngine(plain);
    const std::string_view sdp = SessionDescriptionOf(message);
    if (!sdp.empty()) {
        const std::string reason = UnsealableMedia(sdp);
        if (!reason.empty())
            m_unsealable[std::string(CallIdOf(message))] = reason;
    }
    ::send(m_local, message.data(), message.size(), 0);
}

bool SipRelay::takeServerRestarted()
{
    const bool restarted = m_restarted;
    m_restarted = false;
    return restarted;
}

std::map<std::string, std::string> SipRelay::takeUnsealableCalls()
{
    return std::exchange(m_unsealable, {});
}

namespace {

// The header lines of a message, each as [start, end) without its line break; the body is not included.
std::vector<std::pair<std::size_t, std::size_t>> headerLines(const std::string &message)
{
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t next = message.find('\n', start);
        std::size_t end = next == std::string::npos ? message.size() : next;
        if (end > start && message[end - 1] == '\r')
            --end;
        if (end == start)
            break;
        lines.emplace_back(start, end);
        if (next == std::string::npos)
            break;
        start = next + 1;
    }
    return lines;
}

// The first header line named by one of the lower-case names (with their colon), or none.
std::optional<std::pair<std::size_t, std::size_t>> firstHeader(const std::string &message,
                                                               std::initializer_list<std::string_view> names)
{
    const auto lines = headerLines(message);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        for (const std::string_view name : names) {
            if (startsWithNoCase(message, lines[i].first, name))
                return lines[i];
        }
    }
    return std::nullopt;
}

// The line without its received and rport parameters.
std::string withoutReturnAddress(std::string via)
{
    for (const std::string_view parameter : {";received=", ";rport"}) {
        for (std::size_t at = via.find(parameter); at != std::string::npos; at = via.find(parameter)) {
            std::size_t end = via.find_first_of(";,", at + 1);
            via.erase(at, (end == std::string::npos ? via.size() : end) - at);
        }
    }
    return via;
}

} // namespace

std::string SipRelay::towardsEngine(std::string message)
{
    if (message.starts_with("SIP/2.0 ")) {
        // A response to the stack's own request: the first Record-Route names the proxy behind the
        // encryption server, and the stack sees the relay there instead.
        rewriteRecordRoute(message);
        return message;
    }
    rewriteRecordRoute(message);
    // A request from the far side: the stack answers where the top Via says, so the Via says the relay.
    if (const auto via = firstHeader(message, {"via:", "v:"})) {
        const std::string original = message.substr(via->first, via->second - via->first);
        const std::string replaced =
            withoutReturnAddress(original) + ";received=127.0.0.1;rport=" + std::to_string(m_localPort);
        message.replace(via->first, via->second - via->first, replaced);
        m_answeredVias.emplace_back(replaced, original);
        if (m_answeredVias.size() > MaxAnsweredVias)
            m_answeredVias.pop_front();
    }
    return message;
}

void SipRelay::rewriteRecordRoute(std::string &message)
{
    const auto header = firstHeader(message, {"record-route:"});
    if (!header)
        return;
    const std::size_t open = message.find('<', header->first);
    const std::size_t close = open == std::string::npos ? open : message.find('>', open);
    if (close == std::string::npos || close > header->second)
        return;
    m_proxyRoute = message.substr(open + 1, close - open - 1);
    message.replace(open + 1, close - open - 1, m_ownRoute);
}

std::string SipRelay::towardsServer(std::string message) const
{
    if (message.starts_with("SIP/2.0 ")) {
        // An answer to a request of the far side: its top Via as the far side wrote it.
        if (const auto via = firstHeader(message, {"via:", "v:"})) {
            const std::string line = message.substr(via->first, via->second - via->first);
            for (const auto &[replaced, original] : m_answeredVias) {
                if (replaced == line) {
                    message.replace(via->first, via->second - via->first, original);
                    break;
                }
            }
        }
    }
    if (m_proxyRoute.empty())
        return message;
    for (std::size_t at = message.find(m_ownRoute); at != std::string::npos;
         at = message.find(m_ownRoute, at + m_proxyRoute.size()))
        message.replace(at, m_ownRoute.size(), m_proxyRoute);
    return message;
}
