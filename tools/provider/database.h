#pragma once

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The provider's state in one SQLite file: accounts, sessions, rates, coupons, calls, messages, agents,
// settings and the faults that tests ask for; the registrar's call accounting in a second one beside it. One
// connection, used by one request at a time.
class Database {
public:
    using Row = std::map<std::string, std::string>;

    explicit Database(const std::string &path);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Runs a statement with positional text parameters and returns its rows.
    std::vector<Row> query(const std::string &sql, const std::vector<std::string> &params = {});
    std::optional<Row> one(const std::string &sql, const std::vector<std::string> &params = {});
    void exec(const std::string &sql, const std::vector<std::string> &params = {});

    std::string setting(const std::string &name, const std::string &fallback = {});
    void setSetting(const std::string &name, const std::string &value);

    std::mutex &lock() { return m_lock; }

    // The registrar's call accounting beside the provider's file: "provider.db" has "provider-acc.db".
    static std::string accountingPath(const std::string &path);

private:
    void createSchema();
    void seedDemoData();

    sqlite3 *m_db = nullptr;
    std::recursive_mutex m_statementLock;
    std::mutex m_lock;
};
