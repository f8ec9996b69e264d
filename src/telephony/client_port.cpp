/*
 * Draws ports that differ from the previous one and keeps the first that binds on UDP, returning
 * the last drawn after 20 failed tries.
 */
#include "client_port.h"

#include <QUdpSocket>

qint32 NewClientPort(qint32 previous, const std::function<qint32()> &draw)
{
    qint32 port = previous;
    for (int attempt = 0; attempt < 20; ++attempt) {
        do {
            port = draw();
        } while (port == previous);
        QUdpSocket probe;
        if (probe.bind(QHostAddress::Any, static_cast<quint16>(port)))
            break;
    }
    return port;
}
