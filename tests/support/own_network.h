#pragma once

#include <QFile>
#include <QString>

#include <arpa/inet.h>

#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// A network namespace of the process's own: loopback only, so that the rig, the provider and the phones run in
// it on their usual addresses and ports while another test program does the same in its own, and nothing
// outside is touched.
namespace OwnNetwork {

// The machine's IPv4 name servers, from the resolver's configuration.
inline QList<QByteArray> nameServers()
{
    QList<QByteArray> servers;
    QFile file(QStringLiteral("/etc/resolv.conf"));
    if (!file.open(QIODevice::ReadOnly))
        return servers;
    while (!file.atEnd()) {
        const QList<QByteArray> words = file.readLine().simplified().split(' ');
        if (words.size() >= 2 && words.at(0) == "nameserver")
            servers << words.at(1);
    }
    return servers;
}

// Each name server becomes an address of loopback's, where nothing listens: a name the machine does not know
// fails at once, as where the name server answers, and is never waited out.
inline void answerNoNames(int fd)
{
    int alias = 0;
    for (const QByteArray &server : nameServers()) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (inet_pton(AF_INET, server.constData(), &address.sin_addr) != 1 || server.startsWith("127."))
            continue;
        ifreq request{};
        std::snprintf(request.ifr_name, IFNAMSIZ, "lo:%d", ++alias);
        std::memcpy(&request.ifr_addr, &address, sizeof address);
        ioctl(fd, SIOCSIFADDR, &request);
    }
}

// Before any thread or child exists (the namespace is the calling thread's, and children inherit it).
// Returns why it cannot be done, or an empty text.
inline QString enter()
{
    if (unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("no network namespace of its own (%1; run as root or under unshare -rn)")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    // A default route, over loopback: without one the engine finds no address of its own to offer media on and
    // places no call.
    rtentry route{};
    char device[] = "lo";
    route.rt_dev = device;
    route.rt_flags = RTF_UP;
    for (sockaddr *address : {&route.rt_dst, &route.rt_genmask, &route.rt_gateway})
        address->sa_family = AF_INET;
    const bool routed = up && ioctl(fd, SIOCADDRT, &route) == 0;
    if (routed)
        answerNoNames(fd);
    if (fd >= 0)
        close(fd);
    return routed ? QString() : QStringLiteral("loopback could not be brought up in the namespace");
}

} // namespace OwnNetwork
