#pragma once

#include "engine/seal_handshake.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How one encryption server answered the handshake: its round trip in milliseconds, or none.
struct ServerRoundTrip {
    QString server;
    bool answered = false;
    double milliseconds = 0;
};

// Measures the encryption servers' round trips. Replaced by a fake in the tests.
class ServerProbe {
public:
    using Done = std::function<void(const QList<ServerRoundTrip> &)>;
    virtual ~ServerProbe() = default;
    // Measures every server ("host:port") and calls done once, with the servers in the order given.
    virtual void probe(const QStringList &servers, const RootKey &root, Done done) = 0;
};

// Sends each encryption server a few handshake hellos, one after another, and keeps the quickest answer that
// opens under the root key. A server that answers nothing in time, refuses, or has no address counts as silent.
// All servers are measured at once.
class HandshakeProbe final : public QObject, public ServerProbe {
    Q_OBJECT

public:
    static constexpr int Rounds = 3;
    static constexpr int RoundWaitMs = 700;

    explicit HandshakeProbe(QObject *parent = nullptr);
    ~HandshakeProbe() override;

    void probe(const QStringList &servers, const RootKey &root, Done done) override;

private:
    struct Target;
    void sendHello(Target &target);
    void readAnswers(Target &target);
    void roundOver(Target &target);
    void finishIfDone();

    std::optional<RootKey> m_root;
    std::vector<std::unique_ptr<Target>> m_targets;
    Done m_done;
};
