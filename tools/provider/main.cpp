// The local provider: the web API over HTTPS with SQLite state, for the tests and the demo.
//   quorvane-provider serve --db FILE --cert FILE --key FILE --ports P1,P2,... --deployment FILE [--downloads DIR]
//   quorvane-provider fault --db FILE ENDPOINT[@PORT] KIND [COUNT]   (KIND none clears it; COUNT -1 = always)
//   quorvane-provider set --db FILE NAME VALUE
//   quorvane-provider get --db FILE NAME
//   quorvane-provider pin --db FILE ACCOUNT PIN
#include "../common/deployment_file.h"
#include "database.h"
#include "provider.h"

#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads from argv[2] on, argv[1] being the command: a --name followed by another argument stores
// that argument as the value of name, with a later repeat overwriting it; anything else, including
// a trailing --name with nothing after it, is positional. For example "fault --db p.db auth1 err
// 3" gives {db: p.db} and [auth1, err, 3].
std::map<std::string, std::string> options(int argc, char **argv, std::vector<std::string> &positional)
{
    std::map<std::string, std::string> values;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0 && i + 1 < argc)
            values[arg.substr(2)] = argv[++i];
        else
            positional.push_back(arg);
    }
    return values;
}

// Splits on commas and converts each piece with stoi: an empty list gives no ports, and
// "443,,8443" throws on the empty middle piece, which main's catch reports with exit code 1.
std::vector<int> ports(const std::string &list)
{
    std::vector<int> result;
    std::stringstream stream(list);
    std::string port;
    while (std::getline(stream, port, ','))
        result.push_back(std::stoi(port));
    return result;
}

// Builds one HTTPS server per port, all sharing one Database and one Provider, binds every one
// before any starts listening, then runs each listen loop on its own thread and blocks until they
// all end.
int serve(std::map<std::string, std::string> &opts)
{
    Database db(opts["db"]);
    const std::vector<int> listen = ports(opts["ports"]);
    const std::string host = opts.count("host") ? opts["host"] : "localhost";
    std::string base;
    for (const int port : listen)
        base += (base.empty() ? "" : ",") + std::string("https://") + host + ":" + std::to_string(port);
    Provider::Options providerOptions;
    providerOptions.serviceBase = base;
    providerOptions.downloadFolder = opts["downloads"];
    providerOptions.encryptionKey = deploymentValue(opts["deployment"], "ENCRYPTION_KEY");
    providerOptions.apiPassword = deploymentValue(opts["deployment"], "API_PASSWORD");
    const std::string variant = deploymentValue(opts["deployment"], "DIGEST_VARIANT");
    // A --digest option wins over DIGEST_VARIANT from the deployment file, and an empty value
    // there falls back to rfc1321.
    providerOptions.digestVariant = opts.count("digest") ? opts["digest"] : (variant.empty() ? "rfc1321" : variant);
    Provider provider(db, providerOptions);

    // The threads capture references to elements of servers, so the vector is filled completely
    // before any thread starts and never grows afterwards.
    std::vector<std::unique_ptr<httplib::SSLServer>> servers;
    std::vector<std::thread> threads;
    for (const int port : listen) {
        auto server = std::make_unique<httplib::SSLServer>(opts["cert"].c_str(), opts["key"].c_str());
        // Returning here ends serve and destroys the servers built so far; none of them has
        // started listening yet.
        if (!server->is_valid()) {
            std::cerr << "cannot load the certificate " << opts["cert"] << "\n";
            return 1;
        }
        // Each server runs its handlers on a pool of 8 threads, so a port serves at most 8
        // requests at once, and a handler sleeping for a test fault holds one of them for the
        // whole pause.
        server->new_task_queue = [] {
            return new httplib::ThreadPool(8);
        };
        // Headers and body go out in separate writes; without this each answer waits for a delayed ACK.
        server->set_tcp_nodelay(true);
        // Routes are installed before binding; the port is passed so that faults and hit counters
        // can be kept per port.
        provider.install(*server, port);
        // A port already in use fails here, before any server has begun listening.
        if (!server->bind_to_port("127.0.0.1", port)) {
            std::cerr << "cannot listen on port " << port << "\n";
            return 1;
        }
        servers.push_back(std::move(server));
    }
    for (auto &server : servers)
        threads.emplace_back([&server] { server->listen_after_bind(); });
    std::cout << "Local provider listening on " << base << "\n"
              << "Demo accounts: 1001 (PIN 1234) and 1002 (PIN 4321)\n"
              << "Demo coupons: QV-TEN-0001 (10.00) and QV-FIVE-0002 (5.00)" << std::endl;
    // serve returns only after every listen loop has returned.
    for (auto &thread : threads)
        thread.join();
    return 0;
}

} // namespace

// Dispatches on argv[1]; each command other than serve opens the database, creating and seeding it
// when new, runs one statement or query and returns 0. A command whose positional count does not
// match falls through to "unknown command" with exit code 2, and an exception from the database or
// a number conversion prints its message and exits with 1.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: quorvane-provider serve|fault|set|get --db FILE ...\n";
        return 2;
    }
    const std::string command = argv[1];
    std::vector<std::string> positional;
    auto opts = options(argc, argv, positional);
    try {
        if (command == "serve")
            return serve(opts);
        // Opened before the command is checked, so even a rejected command creates the file and
        // its schema.
        Database db(opts["db"]);
        if (command == "fault" && positional.size() >= 2) {
            // "none" deletes only the row for exactly this key: "auth1@8443" and "auth1" are
            // separate rows.
            if (positional[1] == "none")
                db.exec("DELETE FROM faults WHERE endpoint = ?", {positional[0]});
            else
                db.exec("INSERT INTO faults(endpoint, kind, remaining) VALUES(?, ?, ?) ON CONFLICT(endpoint) DO UPDATE"
                        " SET kind = excluded.kind, remaining = excluded.remaining",
                        {positional[0], positional[1], positional.size() > 2 ? positional[2] : "-1"});
            return 0;
        }
        if (command == "set" && positional.size() == 2) {
            db.setSetting(positional[0], positional[1]);
            return 0;
        }
        if (command == "pin" && positional.size() == 2) {
            // An account that does not exist matches no row and the command still returns 0.
            db.exec("UPDATE accounts SET pin = ? WHERE account = ?", {positional[1], positional[0]});
            return 0;
        }
        if (command == "coupon" && positional.size() == 2) {
            // REPLACE resets used to 0, so adding a spent code again makes it usable once more,
            // with the new amount.
            db.exec("INSERT OR REPLACE INTO coupons(code, amount, used) VALUES(?, ?, 0)",
                    {positional[0], positional[1]});
            return 0;
        }
        if (command == "balance" && positional.size() == 2) {
            // The amount is bound as text and stored as a real by the column's affinity; an
            // unknown account changes nothing.
            db.exec("UPDATE accounts SET balance = ? WHERE account = ?", {positional[1], positional[0]});
            return 0;
        }
        if (command == "calls" && positional.size() == 2) {
            // COUNT calls of the account, the newest first at one-hour steps back from 2026-01-01 12:00 UTC;
            // call n (from 1) lasts n*61 seconds and costs n cents.
            const int count = std::stoi(positional[1]);
            for (int n = 1; n <= count; ++n)
                db.exec("INSERT INTO calls(account, start, duration, number, country, cost) VALUES(?, ?, ?, ?, ?, ?)",
                        {positional[0], std::to_string(1767268800 - 3600LL * n), std::to_string(61 * n),
                         "4420" + std::to_string(7946000 + n), "United Kingdom", std::to_string(n / 100.0)});
            return 0;
        }
        if (command == "agents" && positional.size() == 2) {
            // COUNT more agents in COUNTRY, numbered from 1: every field filled.
            for (int n = 1; n <= std::stoi(positional[0]); ++n) {
                const std::string number = std::to_string(n);
                db.exec("INSERT INTO agents(country, firstname, lastname, language, address, city, stateprovince,"
                        " homephone, mobilephone, email) VALUES(?, ?, ?, 'English', ?, 'Town', 'State', ?, ?, ?)",
                        {positional[1], "Agent" + number, "Seeded", number + " High Street", "4420790000" + number,
                         "4477000000" + number, "agent" + number + "@agents.invalid"});
            }
            return 0;
        }
        if (command == "messages" && positional.size() == 1) {
            // One tab-separated line per message in insertion order, covering both sent SMS and
            // the activation texts that cid_register stores.
            for (const auto &row :
                 db.query("SELECT destination, text FROM messages WHERE account = ? ORDER BY id", {positional[0]}))
                std::cout << row.at("destination") << "\t" << row.at("text") << "\n";
            return 0;
        }
        if (command == "get" && positional.size() == 1) {
            // An unset name prints an empty line, as setting's fallback defaults to empty.
            std::cout << db.setting(positional[0]) << std::endl;
            return 0;
        }
    } catch (const std::exception &error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    // Reached when no command matched or its positional count was wrong.
    std::cerr << "unknown command\n";
    return 2;
}
