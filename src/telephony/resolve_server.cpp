/*
 * Turns "host:port" into "address:port": ResolveServer splits the text at the colon, and
 * GetIPFromHostName asks the system resolver for the host's first IPv4 address in dotted form.
 */
#include "resolve_server.h"

#include "engine/voice_engine.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

QString GetIPFromHostName(const QString &host)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    // An empty host is never looked up.
    if (host.isEmpty() || getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return QString::fromLatin1(text);
}

QString ResolveServer(const QString &server)
{
    // With more colons, only the second piece is the port: "h:5060:x" keeps "5060".
    const QStringList parts = server.split(QLatin1Char(':'));
    if (parts.size() < 2)
        throw EngineError("The server \"" + server.toStdString() + "\" has no port");
    return GetIPFromHostName(parts.at(0)) + QLatin1Char(':') + parts.at(1);
}
