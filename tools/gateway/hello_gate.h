#pragma once

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

struct HelloLimits {
    // Hellos a source address may have answered without a cookie: so many a second, so many at once.
    double perSourcePerSecond = 20;
    double perSourceBurst = 40;
    // Above so many hellos answered in a second the server is under load: every hello needs a cookie.
    std::size_t busyPerSecond = 400;
};

// What the encryption server does with a genuine-looking hello before it spends a key exchange on it. A hello
// that carries the cookie of its source address and port proves it can hear there: it is answered. Any other
// is answered while its address has hellos left in its budget and the server is not under load; otherwise the
// sender is asked to come back with a cookie, which a spoofed address never sees.
class HelloGate {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { Answer, AskForCookie };

    explicit HelloGate(HelloLimits limits = {})
        : m_limits(limits)
    {
    }

    Verdict judge(in_addr_t source, bool carriesCookie, Clock::time_point now)
    {
        if (now - m_secondStarted >= std::chrono::seconds(1)) {
            m_secondStarted = now;
            m_answeredThisSecond = 0;
        }
        if (!carriesCookie && (m_answeredThisSecond >= m_limits.busyPerSecond || !takeToken(source, now)))
            return Verdict::AskForCookie;
        ++m_answeredThisSecond;
        return Verdict::Answer;
    }

private:
    struct Budget {
        double tokens = 0;
        Clock::time_point filled;
    };

    bool takeToken(in_addr_t source, Clock::time_point now)
    {
        // Addresses are forgotten wholesale when too many were seen: a flood of spoofed ones cannot grow this.
        if (m_budgets.size() >= 65536)
            m_budgets.clear();
        auto [it, made] = m_budgets.try_emplace(source, Budget{m_limits.perSourceBurst, now});
        Budget &budget = it->second;
        if (!made) {
            const double seconds = std::chrono::duration<double>(now - budget.filled).count();
            budget.tokens = std::min(m_limits.perSourceBurst, budget.tokens + seconds * m_limits.perSourcePerSecond);
            budget.filled = now;
        }
        if (budget.tokens < 1)
            return false;
        budget.tokens -= 1;
        return true;
    }

    HelloLimits m_limits;
    Clock::time_point m_secondStarted;
    std::size_t m_answeredThisSecond = 0;
    std::unordered_map<in_addr_t, Budget> m_budgets;
};

// Hellos answered lately, by their ephemeral key: the same hello again (the client's repeat after a lost
// answer, or someone's replay) gets the same answer and makes no second session.
class AnsweredHellos {
public:
    using Clock = std::chrono::steady_clock;
    using Key = std::array<std::uint8_t, 32>;

    explicit AnsweredHellos(std::chrono::seconds keep = std::chrono::seconds(120), std::size_t most = 16384)
        : m_keep(keep)
        , m_most(most)
    {
    }

    const std::vector<std::uint8_t> *find(const Key &key) const
    {
        const auto found = m_answers.find(key);
        return found == m_answers.end() ? nullptr : &found->second;
    }

    void remember(const Key &key, std::vector<std::uint8_t> answer, Clock::time_point now)
    {
        forgetOld(now);
        if (m_order.size() >= m_most) {
            m_answers.erase(m_order.front().second);
            m_order.pop_front();
        }
        m_answers.emplace(key, std::move(answer));
        m_order.emplace_back(now, key);
    }

private:
    void forgetOld(Clock::time_point now)
    {
        while (!m_order.empty() && now - m_order.front().first > m_keep) {
            m_answers.erase(m_order.front().second);
            m_order.pop_front();
        }
    }

    std::chrono::seconds m_keep;
    std::size_t m_most;
    std::map<Key, std::vector<std::uint8_t>> m_answers;
    std::deque<std::pair<Clock::time_point, Key>> m_order;
};
