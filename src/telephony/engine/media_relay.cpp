/*
 * Relays one call's RTP and RTCP between loopback sockets used by the engine's media stack and
 * outside sockets facing the far media address. Datagrams are sealed on the way out and opened on
 * the way in through the shared DatagramSeal. The constructor binds both socket pairs and starts a
 * thread that polls all four sockets plus a stop pipe. The destructor writes to that pipe, joins
 * the thread, and only then closes the sockets. Each Leg remembers the engine's last sending
 * address, so opened datagrams go back to it. The seal is held by reference and must outlive the
 * relay.
 */
#include "media_relay.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Receive buffer size for one datagram in either direction.
constexpr std::size_t MaxDatagram = 2048;

int udpSocket(quint32 address, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeSocket(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

MediaRelay::MediaRelay(const DatagramSeal &seal, const QHostAddress &remote, quint16 remoteRtpPort)
    : m_seal(seal)
    , m_remote(remote)
    , m_remotePort(remoteRtpPort)
{
    // On any failure, rtpPort() reports 0 and no thread starts. closeSocket leaves -1 descriptors
    // alone, so the destructor's cleanup still works.
    if (!bindPair() || ::pipe2(m_stop.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        for (Leg &leg : m_legs) {
            closeSocket(leg.local);
            closeSocket(leg.outside);
        }
        m_rtpPort = 0;
        return;
    }
    // The far addresses are filled in before the thread starts, since fromEngine reads them. Leg 0
    // sends to remoteRtpPort and leg 1 to the port after it.
    for (std::size_t i = 0; i < m_legs.size(); ++i) {
        m_legs[i].remote.sin_family = AF_INET;
        m_legs[i].remote.sin_addr.s_addr = htonl(remote.toIPv4Address());
        m_legs[i].remote.sin_port = htons(static_cast<quint16>(remoteRtpPort + i));
    }
    m_thread = std::thread([this] { run(); });
}

MediaRelay::~MediaRelay()
{
    if (m_thread.joinable()) {
        const char stop = 1;
        // One byte on the pipe wakes poll() and ends run(). Sockets are closed only after the
        // join, so the thread never uses a closed descriptor.
        [[maybe_unused]] const ssize_t written = ::write(m_stop[1], &stop, 1);
        m_thread.join();
    }
    for (Leg &leg : m_legs) {
        closeSocket(leg.local);
        closeSocket(leg.outside);
    }
    for (int &fd : m_stop)
        closeSocket(fd);
}

bool MediaRelay::bindPair()
{
    // RTCP goes on the port after RTP's, on both sides.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Picks an even port from 40000 to 49998, with RTCP on the odd port after it. There are up
        // to 50 random tries, and m_rtpPort stays 0 if none yields both ports.
        const auto port = static_cast<quint16>(40000 + 2 * QRandomGenerator::global()->bounded(5000));
        m_legs[0].local = udpSocket(INADDR_LOOPBACK, port);
        m_legs[1].local = udpSocket(INADDR_LOOPBACK, static_cast<quint16>(port + 1));
        if (m_legs[0].local >= 0 && m_legs[1].local >= 0) {
            m_rtpPort = port;
            break;
        }
        closeSocket(m_legs[0].local);
        closeSocket(m_legs[1].local);
    }
    if (m_rtpPort == 0)
        return false;
    for (Leg &leg : m_legs) {
        // Outside sockets take any local address and a port chosen by the system.
        leg.outside = udpSocket(INADDR_ANY, 0);
        if (leg.outside < 0)
            return false;
    }
    return true;
}

void MediaRelay::run()
{
    std::array<pollfd, 5> watched{};
    watched[0] = {m_legs[0].local, POLLIN, 0};
    watched[1] = {m_legs[0].outside, POLLIN, 0};
    watched[2] = {m_legs[1].local, POLLIN, 0};
    watched[3] = {m_legs[1].outside, POLLIN, 0};
    watched[4] = {m_stop[0], POLLIN, 0};
    for (;;) {
        // There is no timeout: the thread sleeps until traffic or the stop byte arrives. A failed
        // poll is simply retried.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        // Checked before the sockets, so a pending stop ends the loop even while datagrams wait.
        if (watched[4].revents)
            return;
        for (std::size_t i = 0; i < m_legs.size(); ++i) {
            if (watched[2 * i].revents & POLLIN)
                fromEngine(m_legs[i]);
            if (watched[2 * i + 1].revents & POLLIN)
                fromOutside(m_legs[i]);
        }
    }
}

void MediaRelay::fromEngine(Leg &leg)
{
    std::array<std::uint8_t, MaxDatagram> buffer{};
    // The sockets are non-blocking, so this loop drains every queued datagram and returns once
    // recvfrom fails for lack of more.
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t size =
            ::recvfrom(leg.local, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr *>(&sender), &senderSize);
        if (size < 0)
            return;
        // Remembered so that fromOutside knows where to hand opened datagrams back.
        leg.engine = sender;
        leg.engineKnown = true;
        const auto sealed = m_seal.seal(buffer.data(), static_cast<std::size_t>(size));
        ::sendto(leg.outside, sealed.data(), sealed.size(), 0, reinterpret_cast<const sockaddr *>(&leg.remote),
                 sizeof leg.remote);
    }
}

void MediaRelay::fromOutside(Leg &leg)
{
    std::array<std::uint8_t, MaxDatagram> buffer{};
    for (;;) {
        const ssize_t size = ::recv(leg.outside, buffer.data(), buffer.size(), 0);
        if (size < 0)
            return;
        // Until the engine has sent on this leg there is nowhere to deliver, so incoming datagrams
        // are read and dropped.
        if (!leg.engineKnown)
            continue;
        const auto plain = m_seal.open(buffer.data(), static_cast<std::size_t>(size));
        if (!plain)
            continue;
        ::sendto(leg.local, plain->data(), plain->size(), 0, reinterpret_cast<const sockaddr *>(&leg.engine),
                 sizeof leg.engine);
    }
}
