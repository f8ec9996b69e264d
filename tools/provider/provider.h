#pragma once

#include "database.h"

#include <httplib.h>

#include <string>

// The web API of the local provider: the authentication exchange on /auth and the signed requests on
// /norvel/..., answering in the XML the client reads, with the faults that tests ask for.
class Provider {
public:
    struct Options {
        std::string apiPassword;
        std::string realm = "norvel";
        std::string digestVariant = "rfc1321"; // rfc1321, legacy or any
        std::string publicHost = "localhost";
        int sessionSeconds = 3600;
        // What the provisioning answer names unless the database's settings say otherwise.
        std::string serviceBase;
        std::string encryptionServers = "sip:127.0.0.1:45062,sip:127.0.0.1:45064";
        std::string sipServers = "sip:127.0.0.1:45060,sip:127.0.0.1:45066";
        std::string encryptionKey;
        // The folder whose files are served under /downloads/ (installers and their signatures).
        std::string downloadFolder;
    };

    Provider(Database &db, Options options);

    // Routes every request of the API on the server; port tells the endpoints apart in faults and counts.
    void install(httplib::Server &server, int port);

private:
    using Params = std::multimap<std::string, std::string>;

    void handleAuth(const httplib::Request &request, httplib::Response &response, int port);
    void handleService(const std::string &service, const httplib::Request &request, httplib::Response &response,
                       int port);
    // An installer or its ".sig" from the download folder, with the faults of the "download" and "signature"
    // endpoints: noanswer, err, notfound, chunked, drip, truncated; bad (a signature that does not verify).
    void handleDownload(const std::string &name, httplib::Response &response, int port);
    std::string serviceAnswer(const std::string &service, const httplib::Request &request,
                              const Database::Row &account);

    // The fault to play for this endpoint and port, if any; counts it off.
    std::string takeFault(const std::string &endpoint, int port);
    // Plays the fault; true when the answer is settled by it.
    bool playFault(const std::string &fault, httplib::Response &response);
    // Empty when the signature is good; otherwise the challenge to answer with.
    std::string checkSignature(const httplib::Request &request, const std::string &path);
    bool digestMatches(const std::string &expectedInput, const std::string &response) const;

    std::string provisionAnswer();
    // Turns the registrar's finished calls into priced call records and charges them.
    void importFinishedCalls();
    std::string stamp();

    Database &m_db;
    Options m_options;
};

// A fresh random token of hexadecimal digits.
std::string randomHex(int bytes);
