/*
 * Opens the provider's SQLite file, attaches a second file beside it under the schema name
 * accounting, creates every table on first use and fills an empty accounts table with demo rows.
 * Every statement goes through query, which prepares, binds each parameter as text, steps and
 * finalizes under a recursive mutex, turning each row into a map from column name to text; one and
 * exec are thin forms of it, and setting and setSetting keep a name-value table on top. The
 * constructor's order matters: the attach must come before createSchema, whose statements name
 * accounting tables.
 */
#include "database.h"

#include <stdexcept>

Database::Database(const std::string &path)
{
    // A failed open throws out of the constructor, so no Database object exists afterwards and the
    // destructor is not run for it.
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK)
        throw std::runtime_error("cannot open the database " + path);
    // While another connection, such as the registrar's, holds a lock, statements here retry for
    // up to 5000 ms before failing with a busy error instead of failing at once.
    sqlite3_busy_timeout(m_db, 5000);
    // Write-ahead logging lets readers in other processes go on while this connection writes;
    // SQLite keeps this mode in the file itself, so later connections get it too.
    exec("PRAGMA journal_mode=WAL");
    // The registrar's call accounting lives in a file of its own, where the registrar is the only writer:
    // its database driver does not wait for a lock, so a write of ours would cost it a record.
    exec("ATTACH DATABASE ? AS accounting", {accountingPath(path)});
    exec("PRAGMA accounting.journal_mode=WAL");
    createSchema();
    // Seeds only when accounts has no row at all, so a restart keeps existing data, while an
    // accounts table emptied by hand is refilled at the next start.
    if (!one("SELECT account FROM accounts LIMIT 1"))
        seedDemoData();
}

std::string Database::accountingPath(const std::string &path)
{
    const std::string suffix = ".db";
    // Only a name longer than the suffix that ends in .db loses it: "provider.db" gives
    // "provider-acc.db", "provider.sqlite" gives "provider.sqlite-acc.db", and a bare ".db" is not
    // longer than the suffix, so it gives ".db-acc.db".
    const bool dotDb =
        path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    return (dotDb ? path.substr(0, path.size() - suffix.size()) : path) + "-acc.db";
}

Database::~Database()
{
    sqlite3_close(m_db);
}

std::vector<Database::Row> Database::query(const std::string &sql, const std::vector<std::string> &params)
{
    // A recursive mutex, so the same thread may enter again; it keeps the server's threads from
    // using the one connection at the same time.
    std::lock_guard guard(m_statementLock);
    sqlite3_stmt *statement = nullptr;
    // A length of -1 makes SQLite read up to the terminating zero; the tail pointer is ignored, so
    // a string holding several statements runs only its first.
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("bad statement: ") + sqlite3_errmsg(m_db));
    for (std::size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Row> rows;
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto *text = sqlite3_column_text(statement, c);
            // NULL values come back as empty strings, so callers cannot tell NULL from ''; for
            // example max() over no rows reads as "". A column name repeated in the result keeps
            // only its last value.
            row[sqlite3_column_name(statement, c)] = text ? reinterpret_cast<const char *>(text) : "";
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // Any end other than SQLITE_DONE, such as a constraint violation or a busy timeout, throws
    // only after the statement has been finalized, with the message taken from the connection.
    if (step != SQLITE_DONE)
        throw std::runtime_error(std::string("statement failed: ") + sqlite3_errmsg(m_db));
    return rows;
}

std::optional<Database::Row> Database::one(const std::string &sql, const std::vector<std::string> &params)
{
    auto rows = query(sql, params);
    if (rows.empty())
        return std::nullopt;
    // The whole result is read and the remaining rows are dropped, so callers add LIMIT 1 where
    // several rows could match.
    return rows.front();
}

void Database::exec(const std::string &sql, const std::vector<std::string> &params)
{
    // The rows are discarded; a failing statement still throws from query.
    query(sql, params);
}

std::string Database::setting(const std::string &name, const std::string &fallback)
{
    const auto row = one("SELECT value FROM settings WHERE name = ?", {name});
    // An absent name gives fallback, but a stored empty value is returned as it is, not replaced
    // by the fallback.
    return row ? row->at("value") : fallback;
}

void Database::setSetting(const std::string &name, const std::string &value)
{
    // Upsert on the primary key: a new name is inserted, an existing one has its value replaced in
    // place.
    exec("INSERT INTO settings(name, value) VALUES(?, ?) ON CONFLICT(name) DO UPDATE SET value = excluded.value",
         {name, value});
}

void Database::createSchema()
{
    // Every statement is idempotent (IF NOT EXISTS, INSERT OR IGNORE), so running this on an
    // existing file changes nothing, and the version rows keep whatever value they already hold.
    // The accounting. prefix relies on the ATTACH made in the constructor.
    for (const char *sql : {
             "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
             "CREATE TABLE IF NOT EXISTS accounts(account TEXT PRIMARY KEY, pin TEXT NOT NULL, balance REAL NOT NULL,"
             " callerid TEXT NOT NULL DEFAULT '', cid_code TEXT NOT NULL DEFAULT '',"
             " cid_activated TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '',"
             " country TEXT NOT NULL DEFAULT '', language TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '')",
             "CREATE TABLE IF NOT EXISTS nonces(nonce TEXT PRIMARY KEY, created INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS sessions(session_id TEXT PRIMARY KEY, nonce TEXT NOT NULL,"
             " last_nc INTEGER NOT NULL, expires INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS rates(prefix TEXT PRIMARY KEY, name TEXT NOT NULL, rate REAL NOT NULL)",
             "CREATE TABLE IF NOT EXISTS coupons(code TEXT PRIMARY KEY, amount REAL NOT NULL, used INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS calls(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
             " start INTEGER NOT NULL, duration INTEGER NOT NULL, number TEXT NOT NULL, country TEXT NOT NULL,"
             " cost REAL NOT NULL, callid TEXT UNIQUE)",
             "CREATE TABLE IF NOT EXISTS messages(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
             " sender TEXT NOT NULL, destination TEXT NOT NULL, text TEXT NOT NULL, sent INTEGER NOT NULL)",
             "CREATE TABLE IF NOT EXISTS agents(id INTEGER PRIMARY KEY AUTOINCREMENT, country TEXT NOT NULL,"
             " firstname TEXT, lastname TEXT, language TEXT, address TEXT, city TEXT, stateprovince TEXT,"
             " homephone TEXT, mobilephone TEXT, email TEXT)",
             "CREATE TABLE IF NOT EXISTS faults(endpoint TEXT PRIMARY KEY, kind TEXT NOT NULL, remaining INTEGER NOT "
             "NULL)",
             // The registrar reads the accounts here and writes its call accounting into the accounting file;
             // it checks the tables' versions first.
             "CREATE TABLE IF NOT EXISTS version(table_name TEXT PRIMARY KEY, table_version INTEGER NOT NULL)",
             "INSERT OR IGNORE INTO version(table_name, table_version) VALUES('accounts', 7)",
             "CREATE TABLE IF NOT EXISTS accounting.version(table_name TEXT PRIMARY KEY, table_version INTEGER NOT "
             "NULL)",
             "CREATE TABLE IF NOT EXISTS accounting.acc(id INTEGER PRIMARY KEY NOT NULL,"
             " method VARCHAR(16) DEFAULT '' NOT NULL,"
             " from_tag VARCHAR(128) DEFAULT '' NOT NULL, to_tag VARCHAR(128) DEFAULT '' NOT NULL,"
             " callid VARCHAR(255) DEFAULT '' NOT NULL, sip_code VARCHAR(3) DEFAULT '' NOT NULL,"
             " sip_reason VARCHAR(128) DEFAULT '' NOT NULL, time TIMESTAMP WITHOUT TIME ZONE NOT NULL,"
             " src_user VARCHAR(64) DEFAULT '' NOT NULL, dst_user VARCHAR(64) DEFAULT '' NOT NULL)",
             "INSERT OR IGNORE INTO accounting.version(table_name, table_version) VALUES('acc', 5)",
         })
        exec(sql);
}

void Database::seedDemoData()
{
    // The banner that serve prints names these same accounts, PINs and coupons.
    exec("INSERT INTO accounts(account, pin, balance) VALUES('1001', '1234', 25.00), ('1002', '4321', 10.00)");
    // Rates overlap: '447' is longer than '44', and lookups pick the longest matching prefix, so
    // 447700900123 costs 0.09 a minute while 442079460001 costs 0.02.
    exec("INSERT INTO rates(prefix, name, rate) VALUES"
         " ('1', 'United States', 0.0100), ('44', 'United Kingdom', 0.0200), ('447', 'United Kingdom Mobile', 0.0900),"
         " ('49', 'Germany', 0.0250), ('91', 'India', 0.0150), ('234', 'Nigeria', 0.1200),"
         " ('9000', 'Echo Test', 0.0100), ('9001', 'Answering Test', 0.0500)");
    exec("INSERT INTO coupons(code, amount, used) VALUES ('QV-TEN-0001', 10.00, 0), ('QV-FIVE-0002', 5.00, 0)");
    // Two agents in different countries, so agent_listing filtered by one country returns one of
    // them and an unfiltered listing returns both.
    exec("INSERT INTO agents(country, firstname, lastname, language, address, city, stateprovince, homephone,"
         " mobilephone, email) VALUES ('Nigeria', 'Ada', 'Okafor', 'English', '12 Marina Road', 'Lagos', 'Lagos',"
         " '23412345678', '2348012345678', 'ada@agents.invalid'),"
         " ('India', 'Ravi', 'Kumar', 'Hindi', '4 MG Road', 'Bengaluru', 'Karnataka', '918012345678', '919812345678',"
         " 'ravi@agents.invalid')");
}
