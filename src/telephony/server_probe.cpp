/*
 * Measures each encryption server's handshake round trip over UDP, all servers at once. Each
 * server gets a heap-held Target. Each of its rounds sends a hello and waits up to RoundWaitMs,
 * and an accepted answer ends the round early. roundOver() counts the rounds down and closes the
 * target when they run out. finishIfDone() reports all results, in the given order, once every
 * target is done. A new probe() drops the earlier targets and callback.
 */
#include "server_probe.h"

#include "engine/seal_handshake.h"
#include "resolve_server.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <exception>

struct HandshakeProbe::Target {
    ServerRoundTrip result;
    QUdpSocket socket;
    QTimer roundTimer;
    QElapsedTimer sentAt;
    std::unique_ptr<ClientHello> hello;
    int roundsLeft = Rounds;
    bool done = false;
};

HandshakeProbe::HandshakeProbe(QObject *parent)
    : QObject(parent)
{
}

HandshakeProbe::~HandshakeProbe() = default;

void HandshakeProbe::probe(const QStringList &servers, const RootKey &root, Done done)
{
    // Destroying the old targets' sockets and timers also drops their connections, so no late
    // signal reaches a freed target.
    m_targets.clear();
    m_root = root;
    m_done = std::move(done);
    for (const QString &server : servers) {
        auto target = std::make_unique<Target>();
        target->result.server = server;
        m_targets.push_back(std::move(target));
    }
    for (const auto &owned : m_targets) {
        Target &target = *owned;
        QHostAddress address;
        quint16 port = 0;
        try {
            const QString resolved = ResolveServer(target.result.server);
            // An unresolved host gives ":5060" with an empty address, and a port "abc" gives 0.
            // Either way the target is done at once and counts as silent.
            address = QHostAddress(resolved.section(QLatin1Char(':'), 0, 0));
            port = resolved.section(QLatin1Char(':'), 1).toUShort();
        } catch (const std::exception &) {
        }
        if (address.protocol() != QAbstractSocket::IPv4Protocol || port == 0) {
            target.done = true;
            continue;
        }
        target.roundTimer.setSingleShot(true);
        connect(&target.roundTimer, &QTimer::timeout, this, [this, &target] { roundOver(target); });
        connect(&target.socket, &QUdpSocket::readyRead, this, [this, &target] { readAnswers(target); });
        // A closed port comes back as a refusal: the server is not there.
        connect(&target.socket, &QUdpSocket::errorOccurred, this, [this, &target] {
            if (target.done)
                return;
            target.roundsLeft = 0;
            roundOver(target);
        });
        // Fixing the peer lets write() send without naming an address, and lets a refusal reach
        // this socket as an error.
        target.socket.connectToHost(address, port);
        sendHello(target);
    }
    // The callback may come at once, when no server has an address; never inside probe().
    QTimer::singleShot(0, this, [this] { finishIfDone(); });
}

void HandshakeProbe::sendHello(Target &target)
{
    target.hello = std::make_unique<ClientHello>(*m_root);
    const auto &datagram = target.hello->datagram();
    // The clock starts with the round, not with a cookie retry, so a cookie exchange counts in the
    // round trip.
    target.sentAt.start();
    target.socket.write(reinterpret_cast<const char *>(datagram.data()), static_cast<qint64>(datagram.size()));
    target.roundTimer.start(RoundWaitMs);
}

void HandshakeProbe::readAnswers(Target &target)
{
    while (!target.done && target.socket.hasPendingDatagrams()) {
        QByteArray datagram(static_cast<qsizetype>(target.socket.pendingDatagramSize()), Qt::Uninitialized);
        const qint64 read = target.socket.readDatagram(datagram.data(), datagram.size());
        if (read < 0 || !target.hello)
            continue;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(datagram.constData());
        // A server under load asks for a cookie first: the same hello goes again with it.
        if (target.hello->takeCookie(bytes, static_cast<std::size_t>(read))) {
            const auto &again = target.hello->datagram();
            target.socket.write(reinterpret_cast<const char *>(again.data()), static_cast<qint64>(again.size()));
            continue;
        }
        // Only the answer to the hello in flight counts; anything else is not this server speaking.
        if (!target.hello->accept(bytes, static_cast<std::size_t>(read)))
            continue;
        // Nanoseconds become milliseconds with a fraction: 12 345 678 ns gives 12.345678 ms. The
        // smallest value over the rounds is kept.
        const double elapsed = static_cast<double>(target.sentAt.nsecsElapsed()) / 1e6;
        if (!target.result.answered || elapsed < target.result.milliseconds)
            target.result.milliseconds = elapsed;
        target.result.answered = true;
        target.hello.reset();
        target.roundTimer.stop();
        // The next round starts at once instead of waiting out the rest of the 700 ms.
        roundOver(target);
    }
}

void HandshakeProbe::roundOver(Target &target)
{
    if (target.done)
        return;
    // With Rounds at 3, roundsLeft falls to 2, 1, then 0, so three hellos go out. A refusal sets
    // it to 0, so it falls to -1 and the target ends here.
    if (--target.roundsLeft > 0) {
        sendHello(target);
        return;
    }
    // The target is marked done first, so a late timeout, answer or error for it returns early.
    target.done = true;
    target.hello.reset();
    target.roundTimer.stop();
    target.socket.close();
    finishIfDone();
}

void HandshakeProbe::finishIfDone()
{
    if (!m_done)
        return;
    QList<ServerRoundTrip> results;
    for (const auto &target : m_targets) {
        if (!target->done)
            return;
        results << target->result;
    }
    // The callback is taken out before the call, so it runs once, and a probe started from inside
    // it keeps its own callback.
    Done done = std::exchange(m_done, Done());
    done(results);
}
