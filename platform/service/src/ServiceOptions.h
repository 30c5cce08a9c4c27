#pragma once

#include <cstddef>
#include <string>

namespace service
{

// The command line of orvanta-service.
class ServiceOptions
{
public:
    int port = 0; // HTTPS port; 0 picks a free one
    int httpPort = -1; // optional plain-HTTP port; -1 none, 0 picks a free one
    std::string dataFolder; // required: users, keys, collections and versions live here
    bool seed = false; // a new data folder gets the demo catalogue, users and collections
    std::string logPath; // log file (appended); empty: no log
    bool testHooks = false; // serve the /test/ endpoints
    std::string authorityFolder; // local certificate authority (ca.crt, ca.key)
    std::string certificatePath, keyPath; // or a ready certificate and key
    std::string portFile; // written with the chosen ports once listening
    long tokenLifetimeMs = 120000;
    long attemptLifetimeMs = 600000; // how long a sign-in attempt stays open
    long requestTimeoutMs = 10000; // the TLS handshake and each whole request
    std::string latestVersion = "1.0.0";
    size_t maxBodyBytes = 2 * 1024 * 1024;

    // Throws std::invalid_argument with a message for a bad command line;
    // returns false (after printing the usage) for --help.
    bool parse (int argc, char** argv);
    static std::string usage();
};

} // namespace service
