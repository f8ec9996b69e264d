#pragma once

#include "seal_handshake.h"
#include "session_keyring.h"

#include <netinet/in.h>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The SIP stack's way to the encryption server. The stack sends its plain datagrams to the relay's loopback
// port; the relay seals them for the encryption server, opens what comes back and hands it to the stack. Both
// of its sockets are connected: the loopback one hears only the stack's own port, the sealed one only the
// encryption server, so no other program can speak to the stack or through the relay. Before anything else it
// makes a handshake with the server under the root key, which agrees the keys of this path's session; what the
// stack sends meanwhile waits. It keeps the path alive with sealed pings; a ping left unanswered brings a new
// handshake, which tells whether the server restarted (and forgot the session). It runs on the engine's thread:
// pump() moves whatever waits.
class SipRelay final {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds KeepAliveInterval{4};
    // How long a ping may wait for its answer, and a hello before it is sent again.
    static constexpr std::chrono::milliseconds PongWait{1000};
    static constexpr std::chrono::milliseconds HelloRetry{500};

    SipRelay();
    ~SipRelay();
    SipRelay(const SipRelay &) = delete;
    SipRelay &operator=(const SipRelay &) = delete;

    // The loopback port the stack sends to; 0 when the relay could not bind.
    std::uint16_t localPort() const { return m_localPort; }
    // Its two sockets, for an event loop to watch; -1 when there is none. The server's changes with
    // setServer() and reopen().
    int engineSocket() const { return m_local; }
    int serverSocket() const { return m_remote; }
    // Hears only the stack's port from now on.
    bool attachEngine(std::uint16_t enginePort);

    // The encryption server to speak to, with the root key of this login; the earlier one and its session are
    // forgotten, and the handshake starts. False when no socket towards it could be had.
    bool setServer(const RootKey &root, const sockaddr_in &server);
    // No server: what the stack sends is dropped.
    void clearServer();
    // A new socket towards the same server, after the machine's network changed; the session stays.
    bool reopen();
    // The sessions agreed with the server, for the media to seal under.
    std::shared_ptr<SessionKeyring> keyring() const { return m_keyring; }

    // Moves every waiting datagram, and pings the server when it is due.
    void pump(Clock::time_point now = Clock::now());
    // The two halves of pump(): what the server sent, for the stack to read next; what the stack sent, with the
    // ping when it is due.
    void pumpFromServer();
    void pumpFromEngine(Clock::time_point now = Clock::now());
    // Pings the server when it is due, and makes the handshake when one is needed.
    void keepAlive(Clock::time_point now = Clock::now());

    // The server's port was found closed ("port unreachable") since the server was set.
    bool refused() const { return m_refused; }
    // The server answered after it had been away, or answered as another run of itself: the registration
    // must be made again. Reading clears it.
    bool takeServerRestarted();
    // Calls (by Call-ID) whose media the far side offered in a way that cannot be sealed, with the reason.
    // Reading clears them.
    std::map<std::string, std::string> takeUnsealableCalls();

    // The rewriting of the path, exposed for tests: the relay stands in every dialog's route set in place of
    // the proxy behind the encryption server, so that requests inside a dialog take the same sealed way, and
    // in the top Via of every request from the far side, so that the stack's answers take it too.
    std::string towardsEngine(std::string message);
    std::string towardsServer(std::string message) const;

private:
    void fromEngine();
    void fromServer();
    void heard(const std::string &plain);
    void noteHeard();
    void send(const std::string &plain);
    void sendSealed(const std::vector<std::uint8_t> &datagram);
    void agreed(const ClientHello::Agreed &agreed);
    std::uint16_t sipStream() const { return ntohs(m_server.sin_port); }
    void closeServerSocket();
    void rewriteRecordRoute(std::string &message);

    static constexpr std::size_t MaxAnsweredVias = 256;
    static constexpr std::size_t MaxWaiting = 32;
    std::vector<std::uint8_t> m_buffer;
    int m_local = -1;
    int m_remote = -1;
    std::uint16_t m_localPort = 0;
    std::optional<RootKey> m_root;
    std::shared_ptr<SessionKeyring> m_keyring = std::make_shared<SessionKeyring>();
    std::unique_ptr<ClientHello> m_hello;
    Clock::time_point m_helloSent{};
    Clock::duration m_helloDelay = HelloRetry;
    std::optional<ServerRun> m_run;
    // What the stack sent before the first session was agreed.
    std::deque<std::string> m_waiting;
    sockaddr_in m_server{};
    std::string m_proxyRoute;
    std::string m_ownRoute;
    Clock::time_point m_lastPing{};
    bool m_pingAnswered = true;
    bool m_refused = false;
    bool m_away = false;
    bool m_restarted = false;
    std::map<std::string, std::string> m_unsealable;
    // Top Vias of requests from the far side as the stack saw them, with the far side's own.
    std::deque<std::pair<std::string, std::string>> m_answeredVias;
};
