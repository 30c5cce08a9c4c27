#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Which user owns the TCP socket that listens on a local port, read from the
// kernel's socket tables (/proc/net/tcp and /proc/net/tcp6). Only listeners
// on the loopback address or on every address count.
class ListeningSocketOwner
{
public:
    static std::optional<uid_t> findListenerUid (int port);
    // Whether the listener on the port exists and belongs to this process's user.
    static bool isOwnedByCurrentUser (int port);

    // The uid of the first matching LISTEN entry of one table's text
    // (the format of /proc/net/tcp or /proc/net/tcp6).
    static std::optional<uid_t> parseListenerUid (const std::string& tableText, int port);
};
