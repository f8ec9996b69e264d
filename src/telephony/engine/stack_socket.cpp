#include "stack_socket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>

bool ConnectLoopbackUdpSocket(std::uint16_t localPort, const sockaddr_in &peer)
{
    // The stack does not hand out its socket; it is found among the process's descriptors by its address.
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return false;
    bool connected = false;
    while (const dirent *entry = ::readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips names that are not whole numbers, and the descriptor the scan itself holds open.
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(folder))
            continue;
        const int socket = static_cast<int>(fd);
        int type = 0;
        socklen_t typeSize = sizeof type;
        sockaddr_in bound{};
        socklen_t boundSize = sizeof bound;
        if (::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_DGRAM ||
            ::getsockname(socket, reinterpret_cast<sockaddr *>(&bound), &boundSize) != 0 ||
            bound.sin_family != AF_INET || bound.sin_port != htons(localPort) ||
            bound.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
            continue;
        connected = ::connect(socket, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0;
        break;
    }
    ::closedir(folder);
    return connected;
}
