#pragma once

#include "seal_session.h"

#include <memory>
#include <mutex>
#include <optional>

// The client's sessions with its encryption server: the current one seals, and the one before it still opens
// what was under way when a new handshake replaced it. Shared by the SIP relay (which makes the handshakes) and
// the media seal, on different threads.
class SessionKeyring {
public:
    std::shared_ptr<SealSession> current() const
    {
        std::lock_guard guard(m_lock);
        return m_current;
    }

    // The session that sealed a datagram, when it is one of ours.
    std::shared_ptr<SealSession> find(const std::uint8_t *data, std::size_t size) const
    {
        const std::optional<SealSession::Id> id = SealSession::idOf(data, size);
        std::lock_guard guard(m_lock);
        for (const auto &session : {m_current, m_previous}) {
            if (id && session && session->id() == *id)
                return session;
        }
        return nullptr;
    }

    // The session a stream's datagrams go on under: the one it began under while the keyring still holds it,
    // else the current one. A new handshake after a lost ping leaves the encryption server's session as it was,
    // and the media ports it holds for a call are that session's alone.
    std::shared_ptr<SealSession> stayWith(const std::shared_ptr<SealSession> &began) const
    {
        std::lock_guard guard(m_lock);
        if (began && (began == m_current || began == m_previous))
            return began;
        return m_current;
    }

    void adopt(std::shared_ptr<SealSession> session)
    {
        std::lock_guard guard(m_lock);
        m_previous = std::move(m_current);
        m_current = std::move(session);
    }

    void clear()
    {
        std::lock_guard guard(m_lock);
        m_current.reset();
        m_previous.reset();
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<SealSession> m_current;
    std::shared_ptr<SealSession> m_previous;
};
