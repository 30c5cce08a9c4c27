/*
 * Turns the command line into the option members. parse walks the arguments from left to right,
 * takes values through a small lambda and numbers through parseNumber, and checks at the end the
 * options that depend on each other. Bad input throws std::invalid_argument with a message for the
 * user, and a false return means that help was printed and there is nothing to run.
 */
#include "ServiceOptions.h"

#include "CertificateIssuer.h"

#include <cstdio>
#include <stdexcept>

namespace service
{

namespace
{
// Both bounds are allowed values: with 0 to 65535, "65535" passes and "65536" is refused.
long parseNumber (const std::string& option, const std::string& text, long minValue, long maxValue)
{
    size_t used = 0;
    long v = 0;
    // std::stol throws when there are no digits or the value does not fit a long. Setting used to
    // 0 sends both cases to the same error below.
    try
    {
        v = std::stol (text, &used);
    }
    catch (const std::exception&)
    {
        used = 0;
    }
    // used must reach the end of the text, since stol stops quietly at the first other character:
    // "80x" uses 2 of 3 characters and is refused. An empty text needs its own test because used
    // and the size are then both 0.
    if (used != text.size() || text.empty() || v < minValue || v > maxValue)
        throw std::invalid_argument (option + " needs a number from " + std::to_string (minValue) + " to " + std::to_string (maxValue));
    return v;
}
} // namespace

std::string ServiceOptions::usage()
{
    // The defaults quoted here are plain text, so a changed default has to be changed here as
    // well.
    return "usage: orvanta-service --data <folder> [options]\n"
           "  --port <n>             HTTPS port on 127.0.0.1 (default 0: a free port)\n"
           "  --http-port <n>        also serve plain HTTP on this port (0: a free port)\n"
           "  --data <folder>        state folder (created when missing)\n"
           "  --seed                 give a new data folder the demo catalogue, users and collections\n"
           "  --log <file>           append the log to this file\n"
           "  --test-hooks           serve the /test/ endpoints\n"
           "  --ca-dir <folder>      local certificate authority (default /var/lib/orvanta-service-ca)\n"
           "  --cert <file> --key <file>  use this certificate and key instead of issuing one\n"
           "  --port-file <file>     write {\"https\":port,\"http\":port} once listening\n"
           "  --token-ttl-ms <n>     lifetime of sign-in tokens (default 120000)\n"
           "  --attempt-ttl-ms <n>   how long a sign-in attempt stays open (default 600000)\n"
           "  --request-timeout-ms <n>  deadline of a TLS handshake and of each whole request (default 10000)\n"
           "  --latest-version <v>   version published for the update check (default 1.0.0)\n"
           "  --max-body <bytes>     largest accepted request body (default 2097152)\n";
}

bool ServiceOptions::parse (int argc, char** argv)
{
    // Set before the loop so that --ca-dir can replace it.
    authorityFolder = CertificateIssuer::defaultAuthorityFolder();
    // Starts behind the program name. When an option that takes a value is repeated, the last
    // value wins.
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // Moves the loop's own index onto the value, so the next round starts at the option after
        // it. The value is taken as it stands: "--data --seed" makes "--seed" the folder and does
        // not turn seeding on.
        auto value = [&]() -> std::string
        {
            if (i + 1 >= argc)
                throw std::invalid_argument (a + " needs a value");
            return argv[++i];
        };
        // Returns before the checks below, so help works without --data. Arguments after it are
        // not read, but a bad one before it still throws.
        if (a == "--help" || a == "-h")
        {
            std::fputs (usage().c_str(), stdout);
            return false;
        }
        else if (a == "--port")
            port = static_cast<int> (parseNumber (a, value(), 0, 65535));
        else if (a == "--http-port")
            httpPort = static_cast<int> (parseNumber (a, value(), 0, 65535));
        else if (a == "--data")
            dataFolder = value();
        else if (a == "--seed")
            seed = true;
        else if (a == "--log")
            logPath = value();
        else if (a == "--test-hooks")
            testHooks = true;
        else if (a == "--ca-dir")
            authorityFolder = value();
        else if (a == "--cert")
            certificatePath = value();
        else if (a == "--key")
            keyPath = value();
        else if (a == "--port-file")
            portFile = value();
        else if (a == "--token-ttl-ms")
            tokenLifetimeMs = parseNumber (a, value(), 1, 86400000);
        else if (a == "--attempt-ttl-ms")
            attemptLifetimeMs = parseNumber (a, value(), 1, 86400000);
        else if (a == "--request-timeout-ms")
            requestTimeoutMs = parseNumber (a, value(), 100, 600000);
        else if (a == "--latest-version")
            latestVersion = value();
        else if (a == "--max-body")
            maxBodyBytes = static_cast<size_t> (parseNumber (a, value(), 1024, 1L << 30));
        else
            throw std::invalid_argument ("unknown option " + a);
    }
    // An empty value counts the same as leaving the option out.
    if (dataFolder.empty())
        throw std::invalid_argument ("--data is required");
    // Comparing the two tests with != is true when just one path is given; both or neither pass.
    if (certificatePath.empty() != keyPath.empty())
        throw std::invalid_argument ("--cert and --key go together");
    return true;
}

} // namespace service
