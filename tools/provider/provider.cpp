/*
 * Serves the provider's web API: install registers GET routes for /auth, /downloads/NAME and each
 * name in serviceNames, and every handler first takes any test fault for its endpoint and counts
 * the hit in settings. Authentication is a digest exchange: /auth hands out a nonce and then
 * trades a correct response for a session, and each service request carries a signature that
 * checkSignature verifies against the session's nonce and a rising nc. Services then check account
 * and PIN, and serviceAnswer reads and changes the tables, first importing finished calls from the
 * accounting file where balances matter. All state lives in the shared Database, whose lock()
 * guards the steps that must not interleave.
 */
#include "provider.h"

#include "api/md5.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Each name becomes the route /norvel/NAME and is also that route's fault key, hit-counter key and
// canned-answer key; a service missing from this list gets no route even if serviceAnswer handles
// it.
const char *const serviceNames[] = {"provision",    "balance",       "destination_rate", "call_history",
                                    "last_call",    "funding",       "register_user",    "getlanguages",
                                    "getcountries", "agent_listing", "sms_send",         "sms_rate",
                                    "cid_get",      "cid_register",  "cid_activate",     "cid_deactivate"};

// Replaces the four characters that would break element text or a double-quoted attribute, e.g.
// "a<b & c" becomes "a&lt;b &amp; c"; apostrophes pass through unchanged.
std::string escape(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string element(const std::string &name, const std::string &text)
{
    // Only the text is escaped; the tag name goes in as it is.
    return "<" + name + ">" + escape(text) + "</" + name + ">";
}

std::string money(double value)
{
    char buffer[32];
    // Amounts with two decimals, e.g. 24.5 gives "24.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

std::string rateText(double value)
{
    char buffer[32];
    // Rates with four decimals, e.g. 0.09 gives "0.0900".
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return buffer;
}

long long now()
{
    // Unix time in whole seconds, the unit of nonces.created, sessions.expires and calls.start.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string param(const httplib::Request &request, const char *name)
{
    // A missing parameter reads as empty, so a handler cannot tell it from an empty value: a
    // request without account looks up the account ''.
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

} // namespace

// Returns 2 * bytes hex digits drawn from a 64-bit Mersenne Twister seeded once from
// random_device, keeping the low 8 bits of each draw; randomHex(16) gives a 32-digit nonce and
// randomHex(12) a 24-digit session id. The statics are shared by all server threads, so the mutex
// keeps them from drawing at the same time.
std::string randomHex(int bytes)
{
    static std::random_device device;
    static std::mt19937_64 generator(device());
    static std::mutex lock;
    std::lock_guard guard(lock);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const auto byte = static_cast<unsigned>(generator() & 0xff);
        out += digits[byte >> 4];
        out += digits[byte & 0xf];
    }
    return out;
}

// Only a reference to db is kept, so the Database must outlive the Provider; serve declares the
// Database first.
Provider::Provider(Database &db, Options options)
    : m_db(db)
    , m_options(std::move(options))
{
}

void Provider::install(httplib::Server &server, int port)
{
    // port is captured in each handler, so one Provider can serve several servers and still keep
    // faults and counters per port.
    server.Get("/auth", [this, port](const httplib::Request &request, httplib::Response &response) {
        handleAuth(request, response, port);
    });
    // The pattern allows only letters, digits, dots, underscores and dashes, starting with a
    // letter or digit, so no slash reaches the file path; matches[1] is the file name.
    server.Get(R"(/downloads/([A-Za-z0-9][A-Za-z0-9._-]*))",
               [this, port](const httplib::Request &request, httplib::Response &response) {
                   handleDownload(request.matches[1], response, port);
               });
    for (const char *name : serviceNames) {
        // Copied into a std::string so that each handler owns its service name after the loop
        // ends.
        const std::string service = name;
        server.Get("/norvel/" + service,
                   [this, service, port](const httplib::Request &request, httplib::Response &response) {
                       handleService(service, request, response, port);
                   });
    }
}

std::string Provider::stamp()
{
    // The current time as an api_timestamp element, placed beside api_code in answers.
    return element("api_timestamp", std::to_string(now()));
}

// Looks for ENDPOINT@PORT first and ENDPOINT second, so a per-port fault shadows a general one,
// and only the first row found is used. A remaining of 1 deletes the row, more than 1 counts down,
// and 0 or less leaves it to fire on every call: "auth1@8443 err 2" answers the next two auth1
// requests on 8443 with err and is then gone. lock() keeps two requests from both taking the last
// use.
std::string Provider::takeFault(const std::string &endpoint, int port)
{
    std::lock_guard guard(m_db.lock());
    for (const std::string &key : {endpoint + "@" + std::to_string(port), endpoint}) {
        const auto row = m_db.one("SELECT kind, remaining FROM faults WHERE endpoint = ?", {key});
        if (!row)
            continue;
        const int remaining = std::stoi(row->at("remaining"));
        if (remaining == 1)
            m_db.exec("DELETE FROM faults WHERE endpoint = ?", {key});
        else if (remaining > 1)
            m_db.exec("UPDATE faults SET remaining = remaining - 1 WHERE endpoint = ?", {key});
        return row->at("kind");
    }
    return {};
}

bool Provider::playFault(const std::string &fault, httplib::Response &response)
{
    // Returns true only when the response is complete and the handler must stop. stale, expired,
    // slow, slowstale and any unknown kind, such as lostanswer or the download kinds, return
    // false, the slow ones after their pause.
    if (fault.empty() || fault == "stale" || fault == "expired")
        return false;
    if (fault == "noanswer") {
        // Holds the worker for noanswer_seconds (20 unless set), then answers 500 with an empty
        // body.
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(m_db.setting("noanswer_seconds", "20"))));
        response.status = 500;
        return true;
    }
    if (fault == "slow" || fault == "slowstale") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(m_db.setting("slow_ms", "1500"))));
        return false;
    }
    if (fault == "drip") {
        // A well-formed answer, 4 KiB every drip_ms: each piece comes in time, only an overall deadline ends
        // the wait.
        const int pause = std::stoi(m_db.setting("drip_ms", "100"));
        // 262161 bytes go out in 65 pieces of at most 4096 bytes, about 6.5 s at the default 100
        // ms; the shared_ptr keeps the body alive while the provider is called after this function
        // has returned.
        const auto body = std::make_shared<std::string>("<answer>" + std::string(256 * 1024, ' ') + "</answer>");
        // Sent as it is: a compressed stream would hold the pieces back until its buffer fills.
        response.set_chunked_content_provider(
            "application/octet-stream", [body, pause](std::size_t offset, httplib::DataSink &sink) {
                // offset counts the bytes already sent; the provider is called again until it
                // reports done.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                sink.write(body->data() + offset, std::min<std::size_t>(4096, body->size() - offset));
                return true;
            });
        return true;
    }
    // Each of these answers 200 with a body the client must reject: an empty one, an HTML error
    // page, unbalanced XML, XML with api_code but no payload, or 16 MiB of text.
    if (fault == "empty")
        response.set_content("", "text/xml");
    else if (fault == "err")
        response.set_content(
            "<html><head><title>Error</title></head><BODY>ERR: Service refused the request</BODY></html>", "text/html");
    else if (fault == "badxml")
        response.set_content("<answer><unclosed></answer>", "text/xml");
    else if (fault == "missingnode")
        response.set_content("<answer><api_code>200</api_code>" + stamp() + "</answer>", "text/xml");
    else if (fault == "huge")
        response.set_content("<answer>" + std::string(16 * 1024 * 1024, 'x') + "</answer>", "text/xml");
    else
        return false;
    return true;
}

bool Provider::digestMatches(const std::string &input, const std::string &response) const
{
    // Both MD5 forms of input are compared with the client's hex response as exact strings. The
    // legacy variant accepts only the md5::FinalBlock::Legacy form, any accepts either form, and
    // every other value, rfc1321 included, accepts only the standard form.
    const bool rfc = md5::hex(input) == response;
    const bool legacy = md5::hex(input, md5::FinalBlock::Legacy) == response;
    if (m_options.digestVariant == "legacy")
        return legacy;
    if (m_options.digestVariant == "any")
        return rfc || legacy;
    return rfc;
}

void Provider::handleAuth(const httplib::Request &request, httplib::Response &response, int port)
{
    // A request without nonce is the first step and receives a nonce; one with nonce is the second
    // and must prove the API password. The two steps have separate fault keys and counters, auth1
    // and auth2.
    const bool second = request.has_param("nonce");
    const std::string fault = takeFault(second ? "auth2" : "auth1", port);
    // Counts every request, even those a fault then answers: the first stores '1', and later ones
    // add 1 to the text, which SQLite treats as a number.
    m_db.exec("INSERT INTO settings(name, value) VALUES(?, '1') ON CONFLICT(name) DO UPDATE SET value = value + 1",
              {"hits." + std::string(second ? "auth2@" : "auth1@") + std::to_string(port)});
    if (playFault(fault, response))
        return;
    if (param(request, "username") != "norveltelecom") {
        response.set_content("<html><body>ERR: Unknown API user</body></html>", "text/html");
        return;
    }
    if (!second) {
        const std::string nonce = randomHex(16);
        m_db.exec("INSERT INTO nonces(nonce, created) VALUES(?, ?)", {nonce, std::to_string(now())});
        // The realm setting overrides the option; "-" leaves the realm element out, and the second
        // step then hashes an empty realm.
        const std::string realm = m_db.setting("realm", m_options.realm);
        response.set_content("<authenticate>" + element("nonce", nonce) +
                                 (realm == "-" ? std::string() : element("realm", realm)) + element("qop", "auth") +
                                 "</authenticate>",
                             "text/xml");
        return;
    }
    const std::string nonce = param(request, "nonce");
    const std::string realm = m_db.setting("realm", m_options.realm);
    // The digest input has the form HA1:nonce:nc:cnonce:auth:HA2, with nc and cnonce used exactly
    // as the client sent them.
    const std::string ha1 =
        md5::hex("dirovavorezur:" + (realm == "-" ? std::string() : realm) + ":" + m_options.apiPassword);
    const std::string ha2 = md5::hex("GET:/auth");
    const std::string input =
        ha1 + ":" + nonce + ":" + param(request, "nc") + ":" + param(request, "cnonce") + ":auth:" + ha2;
    // The nonce must be one that an earlier first step or a challenge inserted.
    const bool knownNonce = m_db.one("SELECT nonce FROM nonces WHERE nonce = ?", {nonce}).has_value();
    if (!knownNonce || !digestMatches(input, param(request, "response"))) {
        response.set_content("<html><body>ERR: Authentication failed</body></html>", "text/html");
        return;
    }
    const std::string session = randomHex(12);
    long long nc = 0;
    try {
        // nc is hex, e.g. "00000001" gives 1, and an unparsable nc leaves 0. It becomes the
        // session's last_nc, so after signing /auth with 00000001 the first service call needs
        // 00000002 or more.
        nc = std::stoll(param(request, "nc"), nullptr, 16);
    } catch (...) {
    }
    m_db.exec("INSERT INTO sessions(session_id, nonce, last_nc, expires) VALUES(?, ?, ?, ?)",
              {session, nonce, std::to_string(nc), std::to_string(now() + m_options.sessionSeconds)});
    response.set_content("<authenticate>" + element("session_id", session) + "</authenticate>", "text/xml");
}

std::string Provider::checkSignature(const httplib::Request &request, const std::string &path)
{
    // Returns an empty string when the signature is accepted, otherwise an authenticate document
    // to send back instead. An unknown or expired session gets a plain new nonce; a live session
    // with a wrong signature or a count that did not rise gets a nonce marked stale, which also
    // becomes the session's nonce, so the client can sign again without a new login.
    const auto session = m_db.one("SELECT * FROM sessions WHERE session_id = ?", {param(request, "session_id")});
    // Every challenge stores its nonce, so the /auth second step would accept it as well.
    const auto challenge = [this](bool stale) {
        const std::string nonce = randomHex(16);
        m_db.exec("INSERT INTO nonces(nonce, created) VALUES(?, ?)", {nonce, std::to_string(now())});
        return "<authenticate>" + element("nonce", nonce) + (stale ? element("stale", "true") : std::string()) +
               "</authenticate>";
    };
    // An expires equal to now still counts as live.
    if (!session || std::stoll(session->at("expires")) < now())
        return challenge(false);
    const std::string realm = m_db.setting("realm", m_options.realm);
    const std::string ha1 =
        md5::hex("dirovavorezur:" + (realm == "-" ? std::string() : realm) + ":" + m_options.apiPassword);
    // The path excludes the query string, e.g. GET:/norvel/balance.
    const std::string ha2 = md5::hex("GET:" + path);
    // Stays -1 when nc is missing or unparsable, below any last_nc stored from a parsed count, so
    // such a request gets a stale challenge.
    long long nc = -1;
    try {
        nc = std::stoll(param(request, "nc"), nullptr, 16);
    } catch (...) {
    }
    const std::string input =
        ha1 + ":" + session->at("nonce") + ":" + param(request, "nc") + ":" + param(request, "cnonce") + ":auth:" + ha2;
    // A count that does not grow, or a response made with another nonce, asks for a fresh nonce.
    if (nc <= std::stoll(session->at("last_nc")) || !digestMatches(input, param(request, "response"))) {
        const std::string fresh = challenge(true);
        // Takes the nonce back out of the challenge text, where 7 is the length of "<nonce>"; the
        // nonce is hex, so escaping left it unchanged and the text matches the stored value.
        const auto start = fresh.find("<nonce>") + 7;
        m_db.exec("UPDATE sessions SET nonce = ? WHERE session_id = ?",
                  {fresh.substr(start, fresh.find("</nonce>") - start), session->at("session_id")});
        return fresh;
    }
    // Storing the count makes a replay of this same request fail the nc check next time.
    m_db.exec("UPDATE sessions SET last_nc = ? WHERE session_id = ?", {std::to_string(nc), session->at("session_id")});
    return {};
}

void Provider::handleDownload(const std::string &name, httplib::Response &response, int port)
{
    // Names ending in .sig are signatures, with their own fault key and hit counter.
    const bool signature = name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0;
    const std::string endpoint = signature ? "signature" : "download";
    const std::string fault = takeFault(endpoint, port);
    m_db.exec("INSERT INTO settings(name, value) VALUES(?, '1') ON CONFLICT(name) DO UPDATE SET value = value + 1",
              {"hits." + endpoint + "@" + std::to_string(port)});
    std::ifstream file(m_options.downloadFolder + "/" + name, std::ios::binary);
    // Any of these gives 404: no folder configured, a file that does not open, a name containing
    // "..", or the notfound fault; the open is attempted before the checks.
    if (m_options.downloadFolder.empty() || !file || name.find("..") != std::string::npos || fault == "notfound") {
        response.status = 404;
        response.set_content("<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>",
                             "text/html");
        return;
    }
    if (fault == "noanswer") {
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(m_db.setting("noanswer_seconds", "20"))));
        response.status = 500;
        return;
    }
    // Download addresses that redirect, as mirrors and content networks do: to the same file here, or to it
    // over plain HTTP.
    if (fault == "redirect") {
        // One counter for all downloads and ports, so each redirect has a new query string; the
        // route matches only the path and each redirect uses up one count of the fault, so with
        // COUNT n the client follows n redirects and then gets the file.
        static std::atomic<int> hops{0};
        response.set_redirect("/downloads/" + name + "?hop=" + std::to_string(++hops));
        return;
    }
    if (fault == "redirecthttp") {
        // Same port over plain http, where only a TLS server is listening.
        response.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/downloads/" + name);
        return;
    }
    if (fault == "err") {
        response.set_content("<HTML><BODY>Err: the download is not available</BODY></HTML>",
                             "text/html; charset=UTF-8");
        return;
    }
    // Read in one go: character by character, an installer of tens of megabytes (the sanitizer build's) took
    // longer than a client waits for the first byte.
    auto bytes = std::make_shared<std::string>();
    file.seekg(0, std::ios::end);
    // A failed tellg (-1) is clamped to 0, and gcount then trims the buffer to the bytes actually
    // read.
    bytes->resize(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0, std::ios::beg);
    file.read(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    bytes->resize(static_cast<std::size_t>(file.gcount()));
    if (fault == "bad" && !bytes->empty()) {
        // Another well-formed signature: the first character of the base64 text changed.
        (*bytes)[0] = (*bytes)[0] == 'A' ? 'B' : 'A';
    }
    const char *type = signature ? "text/plain" : "application/octet-stream";
    // drip sends 16 KiB pieces with drip_ms between them, so a 1 MiB file takes 64 pieces, about
    // 6.4 s at 100 ms; other kinds send 64 KiB pieces without a pause.
    const std::size_t piece = fault == "drip" ? 16 * 1024 : 64 * 1024;
    const int pause = fault == "drip" ? std::stoi(m_db.setting("drip_ms", "100")) : 0;
    // Sends the bytes from offset on, a piece at a time; a truncated answer stops half-way and drops the line.
    const auto send = [bytes, piece, pause, fault](std::size_t offset, httplib::DataSink &sink) {
        // The Content-Length already promised the full size; returning false makes the server
        // close the connection. For a 200 KiB file the checks fall at offsets 0, 64 KiB and 128
        // KiB, so 128 KiB are sent before the stop.
        if (fault == "truncated" && offset >= bytes->size() / 2)
            return false;
        if (pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        const std::size_t size = std::min(piece, bytes->size() - offset);
        sink.write(bytes->data() + offset, size);
        return true;
    };
    // Chunked transfer carries no length, so the end comes from sink.done once offset reaches the
    // size.
    if (fault == "chunked" || fault == "drip") {
        response.set_chunked_content_provider(type, [bytes, send](std::size_t offset, httplib::DataSink &sink) {
            if (offset >= bytes->size()) {
                sink.done();
                return true;
            }
            return send(offset, sink);
        });
        return;
    }
    // The length is known in advance and sent as Content-Length; the length argument the server
    // asks for is ignored in favour of piece.
    response.set_content_provider(
        bytes->size(), type,
        [send](std::size_t offset, std::size_t, httplib::DataSink &sink) { return send(offset, sink); });
}

void Provider::handleService(const std::string &service, const httplib::Request &request, httplib::Response &response,
                             int port)
{
    // The fault is taken, the hit counted and the target recorded before any check, so these
    // happen even for requests that then fail authentication.
    const std::string fault = takeFault(service, port);
    m_db.exec("INSERT INTO settings(name, value) VALUES(?, '1') ON CONFLICT(name) DO UPDATE SET value = value + 1",
              {"hits." + service + "@" + std::to_string(port)});
    // The request exactly as it came, for tests that check what the client encoded.
    m_db.setSetting("target." + service, request.target);
    // Faults that answer by themselves return here without touching a session or an account.
    if (playFault(fault, response))
        return;
    // A unique_lock so that lostanswer can release it before sleeping; the session check through
    // serviceAnswer runs under it, so two requests cannot both spend one coupon or register the
    // same account number.
    std::unique_lock guard(m_db.lock());
    // stale and slowstale replace the session's nonce and mark it stale, so the client signs again
    // with the new one; expired sets expires to 0, so this answer and the next request's challenge
    // carry no stale mark, as for an unknown session.
    if (fault == "stale" || fault == "slowstale" || fault == "expired") {
        const std::string nonce = randomHex(16);
        m_db.exec("INSERT INTO nonces(nonce, created) VALUES(?, ?)", {nonce, std::to_string(now())});
        if (fault != "expired")
            m_db.exec("UPDATE sessions SET nonce = ? WHERE session_id = ?", {nonce, param(request, "session_id")});
        else
            m_db.exec("UPDATE sessions SET expires = 0 WHERE session_id = ?", {param(request, "session_id")});
        response.set_content("<authenticate>" + element("nonce", nonce) +
                                 (fault != "expired" ? element("stale", "true") : std::string()) + "</authenticate>",
                             "text/xml");
        return;
    }
    // request.path excludes the query string, matching the HA2 that checkSignature builds.
    const std::string challenge = checkSignature(request, request.path);
    if (!challenge.empty()) {
        response.set_content(challenge, "text/xml");
        return;
    }
    Database::Row account;
    // These four skip the account and PIN check, while the signature check above still applies to
    // them.
    const bool anonymous =
        service == "provision" || service == "getlanguages" || service == "getcountries" || service == "register_user";
    if (!anonymous) {
        const auto row = m_db.one("SELECT * FROM accounts WHERE account = ? AND pin = ?",
                                  {param(request, "account"), param(request, "pin")});
        if (!row) {
            response.set_content("<html><body>ERR: Invalid account or PIN</body></html>", "text/html");
            return;
        }
        account = *row;
    }
    // A test's canned answer stands in for the service's own (answers no real service state can give).
    const std::string canned = m_db.setting("canned." + service);
    // An empty canned setting counts as none.
    response.set_content(canned.empty() ? serviceAnswer(service, request, account) : canned, "text/xml");
    if (fault == "lostanswer") {
        // The request was carried out, and its answer is lost on the way: the client hears nothing for
        // noanswer_seconds, then an error.
        guard.unlock();
        // The lock is already released, so other requests are not held up for the whole pause.
        std::this_thread::sleep_for(std::chrono::seconds(std::stoi(m_db.setting("noanswer_seconds", "20"))));
        // The response is sent only after the handler returns, so the client gets a 500 with no
        // body while the changes serviceAnswer made stay in place.
        response.body.clear();
        response.status = 500;
    }
}

std::string Provider::provisionAnswer()
{
    // Opens a group element and adds one item per non-empty comma-separated value, leaving the
    // group open for the caller to add elements and close it.
    const auto list = [this](const char *group, const char *item, const std::string &values) {
        std::string out = "<" + std::string(group) + ">";
        std::stringstream stream(values);
        std::string value;
        while (std::getline(stream, value, ','))
            if (!value.empty())
                out += element(item, value);
        return out;
    };
    // Every value here comes from a setting with an option or fixed default behind it, so a test
    // can change any of them with the set command.
    const std::string base = m_db.setting("service_base", m_options.serviceBase);
    const auto urls = [&](const char *service) {
        std::string joined;
        std::stringstream stream(base);
        std::string host;
        while (std::getline(stream, host, ','))
            joined += (joined.empty() ? "" : ",") + host + "/norvel/" + service;
        return joined;
    };
    std::string xml = "<provision_response>";
    xml += list("encryption", "server", m_db.setting("encryption_servers", m_options.encryptionServers));
    xml += element("key", m_db.setting("encryption_key", m_options.encryptionKey));
    xml += "</encryption>";
    xml += list("provision", "url", urls("provision")) + element("refresh", m_db.setting("provision_refresh", "3600")) +
           "</provision>";
    std::string auth;
    {
        std::stringstream stream(base);
        std::string host;
        while (std::getline(stream, host, ','))
            auth += (auth.empty() ? "" : ",") + host + "/auth";
    }
    xml += list("auth", "url", auth) + "</auth>";
    xml += list("sip", "server", m_db.setting("sip_servers", m_options.sipServers)) +
           element("codec", m_db.setting("codecs", "PCMU PCMA")) + "</sip>";
    for (const char *service :
         {"balance", "destination_rate", "call_history", "funding", "register_user", "getcountries", "getlanguages",
          "agent_listing", "sms_send", "sms_rate", "cid_get", "cid_register", "cid_activate", "cid_deactivate"})
        xml += list(service, "url", urls(service)) + "</" + std::string(service) + ">";
    xml += list("last_call", "url", urls("last_call")) + element("delay", m_db.setting("last_call_delay", "2")) +
           "</last_call>";
    // downloads has no default, so without that setting the update group has no download items.
    xml += list("update", "download", m_db.setting("downloads")) +
           element("latest_version", m_db.setting("latest_version", "1.0.0")) +
           element("minimum_version", m_db.setting("minimum_version", "1.0.0")) + "</update>";
    xml += "<http>" + element("connect_timeout", m_db.setting("connect_timeout", "2000")) +
           element("receive_timeout", m_db.setting("receive_timeout", "4000")) + "</http>";
    // The about and faq HTML sits inside CDATA, so its tags reach the client unescaped.
    xml += "<about><content><![CDATA[" + m_db.setting("about", "<h3>Quorvane</h3><p>Local provider.</p>") +
           "]]></content></about>";
    xml += "<faq><content><![CDATA[" + m_db.setting("faq", "<h3>How do I call?</h3><p>Dial the number.</p>") +
           "]]></content></faq>";
    xml += element("api_code", "200") + stamp() + "</provision_response>";
    return xml;
}

void Provider::importFinishedCalls()
{
    // A call counts once it has an INVITE answered 200 and a BYE with the same callid; start is
    // the earliest INVITE time and duration the earliest BYE time minus it, both in Unix seconds.
    // The NOT IN clause skips callids already in calls, so repeated imports bill each call once.
    const auto finished = m_db.query(
        "SELECT i.callid, i.src_user, i.dst_user, MIN(CAST(strftime('%s', i.time) AS INTEGER)) AS start,"
        " MIN(CAST(strftime('%s', b.time) AS INTEGER)) - MIN(CAST(strftime('%s', i.time) AS INTEGER)) AS duration"
        " FROM accounting.acc i JOIN accounting.acc b ON b.callid = i.callid AND b.method = 'BYE'"
        " WHERE i.method = 'INVITE' AND i.sip_code = '200'"
        " AND i.callid NOT IN (SELECT callid FROM calls WHERE callid IS NOT NULL) GROUP BY i.callid");
    for (const auto &call : finished) {
        const std::string number = call.at("dst_user");
        const auto rate =
            m_db.one("SELECT name, rate FROM rates WHERE ? LIKE prefix || '%' ORDER BY length(prefix) DESC "
                     "LIMIT 1",
                     {number});
        // A NULL duration reads as "" and counts as 0 s, as does a negative one.
        const long long seconds = std::max(0LL, std::stoll(call.at("duration").empty() ? "0" : call.at("duration")));
        // Every started minute is charged.
        const long long minutes = (seconds + 59) / 60;
        // With no matching rate the call costs 0 and is recorded with the name Unknown.
        const double cost = rate ? std::stod(rate->at("rate")) * static_cast<double>(minutes) : 0.0;
        m_db.exec("INSERT OR IGNORE INTO calls(account, start, duration, number, country, cost, callid)"
                  " VALUES(?, ?, ?, ?, ?, ?, ?)",
                  {call.at("src_user"), call.at("start"), std::to_string(seconds), number,
                   rate ? rate->at("name") : std::string("Unknown"), std::to_string(cost), call.at("callid")});
        // The balance may go below zero; a src_user with no account changes no row.
        m_db.exec("UPDATE accounts SET balance = balance - ? WHERE account = ?",
                  {std::to_string(cost), call.at("src_user")});
    }
}

std::string Provider::serviceAnswer(const std::string &service, const httplib::Request &request,
                                    const Database::Row &account)
{
    // Produces the XML for one service from the account row that handleService found, which is
    // empty for anonymous services. balance, last_call and call_history import finished calls
    // first, so their figures include calls that ended since the previous request.
    if (service == "last_call" || service == "call_history" || service == "balance")
        importFinishedCalls();
    const std::string code = element("api_code", "200") + stamp();
    const std::string id = account.count("account") ? account.at("account") : std::string();
    if (service == "provision")
        return provisionAnswer();
    if (service == "balance") {
        // Read again rather than taken from account, since the import above may have changed it.
        const auto fresh = m_db.one("SELECT balance FROM accounts WHERE account = ?", {id});
        return "<balance>" + element("value", money(std::stod(fresh->at("balance")))) + code + "</balance>";
    }
    if (service == "destination_rate") {
        const std::string number = param(request, "destination");
        const auto rate =
            m_db.one("SELECT name, rate FROM rates WHERE ? LIKE prefix || '%' ORDER BY length(prefix) DESC "
                     "LIMIT 1",
                     {number});
        if (!rate)
            return "<html><body>ERR: No rate for this destination</body></html>";
        return "<destination_rate>" + element("value", rateText(std::stod(rate->at("rate")))) +
               element("destination_name", rate->at("name")) + code + "</destination_rate>";
    }
    if (service == "last_call") {
        // The newest row by id; without any call only the balance is sent.
        const auto call = m_db.one("SELECT * FROM calls WHERE account = ? ORDER BY id DESC LIMIT 1", {id});
        const auto fresh = m_db.one("SELECT balance FROM accounts WHERE account = ?", {id});
        std::string xml = "<last_call>" + element("balance", money(std::stod(fresh->at("balance"))));
        if (call)
            xml += element("cost", money(std::stod(call->at("cost")))) + element("duration", call->at("duration")) +
                   element("destination_name", call->at("country"));
        return xml + code + "</last_call>";
    }
    if (service == "call_history") {
        // count and offset go straight into LIMIT and OFFSET, newest start first.
        const auto calls = m_db.query("SELECT * FROM calls WHERE account = ? ORDER BY start DESC LIMIT ? OFFSET ?",
                                      {id, param(request, "count"), param(request, "offset")});
        std::string xml = "<call_history>";
        for (const auto &call : calls)
            xml += "<call>" + element("start", call.at("start")) + element("duration", call.at("duration")) +
                   element("number", call.at("number")) + element("country", call.at("country")) +
                   element("cost", money(std::stod(call.at("cost")))) + "</call>";
        return xml + code + "</call_history>";
    }
    if (service == "funding") {
        // Only an unused coupon matches; it is marked used before the credit, both under lock().
        const auto coupon = m_db.one("SELECT * FROM coupons WHERE code = ? AND used = 0", {param(request, "coupon")});
        if (!coupon)
            return "<html><body>ERR: Invalid or used coupon</body></html>";
        m_db.exec("UPDATE coupons SET used = 1 WHERE code = ?", {coupon->at("code")});
        m_db.exec("UPDATE accounts SET balance = balance + ? WHERE account = ?", {coupon->at("amount"), id});
        const auto updated = m_db.one("SELECT balance FROM accounts WHERE account = ?", {id});
        return "<funding>" + element("balance", money(std::stod(updated->at("balance")))) + code + "</funding>";
    }
    if (service == "register_user") {
        // The new number is the highest numeric account plus one, e.g. 1001 and 1002 give 1003,
        // and account texts that are not numbers cast to 0; the PIN is the newpassword parameter.
        const auto last = m_db.one("SELECT max(CAST(account AS INTEGER)) AS last FROM accounts");
        const std::string number = std::to_string(std::stoll(last->at("last")) + 1);
        m_db.exec(
            "INSERT INTO accounts(account, pin, balance, email, country, language, mobile) VALUES(?, ?, 0, ?, ?, ?, ?)",
            {number, param(request, "newpassword"), param(request, "email"), param(request, "country"),
             param(request, "language"), param(request, "mobilephone")});
        return "<register_user>" + element("accountnumber", number) + code + "</register_user>";
    }
    if (service == "getlanguages")
        return "<languages><language>English</language><language>French</language><language>Hindi</language>"
               "<language>Spanish</language></languages>";
    if (service == "getcountries") {
        std::string xml = "<countries>";
        // Countries are the distinct rate names, so entries such as United Kingdom Mobile and Echo
        // Test are listed too.
        for (const auto &row : m_db.query("SELECT DISTINCT name FROM rates ORDER BY name"))
            xml += element("country", row.at("name"));
        return xml + "</countries>";
    }
    if (service == "agent_listing") {
        std::string xml = "<agent_listing>";
        // No country is every country. The limit is the client's wish; the service may send more.
        for (const auto &agent : m_db.query("SELECT * FROM agents WHERE ?1 = '' OR country = ?1 ORDER BY id",
                                            {param(request, "country")})) {
            xml += "<agent>";
            for (const char *field : {"firstname", "lastname", "language", "address", "city", "stateprovince",
                                      "country", "homephone", "mobilephone", "email"})
                xml += element(field, agent.at(field));
            xml += "</agent>";
        }
        return xml + code + "</agent_listing>";
    }
    if (service == "sms_rate")
        return "<sms_rate>" + element("rate", m_db.setting("sms_rate", "0.05")) + code + "</sms_rate>";
    if (service == "sms_send") {
        const double price = std::stod(m_db.setting("sms_rate", "0.05"));
        // Compared with the balance read before this request; a balance equal to the price is
        // enough, so 0.05 sends one message and leaves 0. Too little answers api_code 402 and
        // changes nothing.
        if (std::stod(account.at("balance")) < price)
            return "<sms_send>" + element("api_code", "402") + stamp() + "</sms_send>";
        m_db.exec("UPDATE accounts SET balance = balance - ? WHERE account = ?", {std::to_string(price), id});
        m_db.exec("INSERT INTO messages(account, sender, destination, text, sent) VALUES(?, ?, ?, ?, ?)",
                  {id, param(request, "from"), param(request, "destination"), param(request, "message"),
                   std::to_string(now())});
        return "<sms_send>" + code + "</sms_send>";
    }
    if (service == "cid_get")
        return "<cid>" + element("callerid", account.at("callerid")) +
               element("activated", account.at("cid_activated")) + code + "</cid>";
    if (service == "cid_register") {
        // randomHex(2) is four hex digits, 0 to 65535, so the code runs from 100000 to 296605 in
        // steps of 3.
        const std::string activation = std::to_string(100000 + std::stoi(randomHex(2), nullptr, 16) * 3);
        // Registering clears any earlier activation, and the code is delivered as a message from
        // 'provider' to the number.
        m_db.exec("UPDATE accounts SET callerid = ?, cid_code = ?, cid_activated = '' WHERE account = ?",
                  {param(request, "phonenumber"), activation, id});
        m_db.exec("INSERT INTO messages(account, sender, destination, text, sent) VALUES(?, 'provider', ?, ?, ?)",
                  {id, param(request, "phonenumber"), "Your activation code is " + activation, std::to_string(now())});
        return "<cid>" + code + "</cid>";
    }
    if (service == "cid_activate") {
        // An empty stored code never matches, so activation needs an earlier cid_register; a wrong
        // code answers api_code 400 and leaves the account unchanged.
        if (account.at("cid_code").empty() || account.at("cid_code") != param(request, "activationcode"))
            return "<cid>" + element("api_code", "400") + stamp() + "</cid>";
        m_db.exec("UPDATE accounts SET cid_activated = '1' WHERE account = ?", {id});
        return "<cid>" + code + "</cid>";
    }
    if (service == "cid_deactivate") {
        // Clears the number, its code and the activation together.
        m_db.exec("UPDATE accounts SET cid_activated = '', callerid = '', cid_code = '' WHERE account = ?", {id});
        return "<cid>" + code + "</cid>";
    }
    return "<html><body>ERR: Unknown request</body></html>";
}
