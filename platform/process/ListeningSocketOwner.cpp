/*
 * Finds the user behind a listening TCP port by reading the kernel's socket tables as text. The
 * IPv4 table is searched first and the IPv6 table only when that gives no match; the ownership
 * test compares the result with the current user. Nothing is cached, so each call sees the tables
 * as they are then.
 */
#include "platform/process/ListeningSocketOwner.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// Addresses as the tables print them (hex, in the kernel's byte order).
bool isLoopbackOrAny (const std::string& hexAddress)
{
    if (hexAddress.size() == 8) // IPv4
        return hexAddress == "0100007F" || hexAddress == "00000000";

    if (hexAddress.size() == 32) // IPv6
        return hexAddress == "00000000000000000000000000000000" // ::
               || hexAddress == "00000000000000000000000001000000" // ::1
               || hexAddress == "0000000000000000FFFF00000100007F"; // ::ffff:127.0.0.1
    return false;
}

// A table that cannot be opened yields empty text, which the parser treats as having no listener.
std::string readAll (const char* path)
{
    std::ifstream in (path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

std::optional<uid_t> ListeningSocketOwner::parseListenerUid (const std::string& tableText, int port)
{
    std::istringstream lines (tableText);
    std::string line;
    std::getline (lines, line); // the header

    while (std::getline (lines, line))
    {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ...
        std::istringstream fields (line);
        // Columns are split at blanks, so the pairs joined by a colon, such as tx_queue:rx_queue,
        // take one string each.
        std::string slot, local, remote, state, queues, timer, retransmits;
        long uid = -1;
        if (! (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
            continue;
        if (state != "0A") // TCP_LISTEN
            continue;

        const auto colon = local.find (':');
        if (colon == std::string::npos)
            continue;

        unsigned long localPort = 0;
        try
        {
            // The port is in hexadecimal: "0100007F:1F90" gives 0x1F90 = 8080.
            localPort = std::stoul (local.substr (colon + 1), nullptr, 16);
        }
        catch (...)
        {
            continue;
        }

        if ((int) localPort == port && isLoopbackOrAny (local.substr (0, colon)) && uid >= 0)
            return (uid_t) uid;
    }
    return std::nullopt;
}

std::optional<uid_t> ListeningSocketOwner::findListenerUid (int port)
{
    if (port <= 0 || port > 65535)
        return std::nullopt;
    if (auto uid = parseListenerUid (readAll ("/proc/net/tcp"), port))
        return uid;
    return parseListenerUid (readAll ("/proc/net/tcp6"), port);
}

bool ListeningSocketOwner::isOwnedByCurrentUser (int port)
{
    // No listener gives false, the same answer as a listener of another user.
    const auto uid = findListenerUid (port);
    return uid && *uid == ::getuid();
}
