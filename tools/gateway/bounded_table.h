#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

struct TableLimits {
    std::chrono::seconds idle{60};
    // As many as in all unless told: a carrier's NAT puts thousands of customers behind one address.
    std::size_t perSource = 1024;
    std::size_t inAll = 1024;
};

// What the encryption server keeps per client, bounded in number and in time: an entry idle for longer than
// the limit goes, a source address holds at most perSource entries and the table at most inAll. To make room,
// an entry never used since it was made goes first (a session nobody speaks under), then the least recently
// used.
template <typename Key, typename Value, typename Hash = std::hash<Key>> class BoundedTable {
public:
    using Clock = std::chrono::steady_clock;
    using Limits = TableLimits;

    BoundedTable(Limits limits, std::function<void(Value &)> dropped)
        : m_limits(limits)
        , m_dropped(std::move(dropped))
    {
    }

    // The entry, marked as used now; null when there is none.
    Value *find(const Key &key)
    {
        const auto found = m_entries.find(key);
        if (found == m_entries.end())
            return nullptr;
        found->second.lastUsed = Clock::now();
        found->second.used = true;
        return &found->second.value;
    }

    // The entry without marking it used.
    const Value *peek(const Key &key) const
    {
        const auto found = m_entries.find(key);
        return found == m_entries.end() ? nullptr : &found->second.value;
    }

    // Frees a place for one more entry of the source.
    void makeRoom(in_addr_t source)
    {
        if (countFrom(source) >= m_limits.perSource)
            dropOldest(source);
        if (m_entries.size() >= m_limits.inAll)
            dropOldest(std::nullopt);
    }

    Value &insert(const Key &key, in_addr_t source, Value value)
    {
        Entry &entry = m_entries[key];
        entry = {std::move(value), source, Clock::now(), false};
        return entry.value;
    }

    // The entry now counts as the new source's (its client moved there).
    void moveSource(const Key &key, in_addr_t source)
    {
        const auto found = m_entries.find(key);
        if (found != m_entries.end())
            found->second.source = source;
    }

    // The oldest entry never used, else the least recently used one, of the source or of all; false when
    // there was none.
    bool dropOldest(std::optional<in_addr_t> source)
    {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (source && it->second.source != *source)
                continue;
            const auto rank = [](const Entry &entry) {
                return std::make_pair(entry.used, entry.lastUsed);
            };
            if (oldest == m_entries.end() || rank(it->second) < rank(oldest->second))
                oldest = it;
        }
        if (oldest == m_entries.end())
            return false;
        erase(oldest);
        return true;
    }

    void expireIdle()
    {
        const auto now = Clock::now();
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (now - it->second.lastUsed > m_limits.idle)
                it = erase(it);
            else
                ++it;
        }
    }

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        Value value;
        in_addr_t source = 0;
        Clock::time_point lastUsed;
        bool used = false;
    };

    std::size_t countFrom(in_addr_t source) const
    {
        std::size_t count = 0;
        for (const auto &[_, entry] : m_entries)
            count += entry.source == source ? 1 : 0;
        return count;
    }

    typename std::unordered_map<Key, Entry, Hash>::iterator
    erase(typename std::unordered_map<Key, Entry, Hash>::iterator it)
    {
        m_dropped(it->second.value);
        return m_entries.erase(it);
    }

    Limits m_limits;
    std::function<void(Value &)> m_dropped;
    std::unordered_map<Key, Entry, Hash> m_entries;
};
