#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace instance
{
// Keeps an application to one running process per user and hands the
// command line of every later launch to the process that runs.
//
// Two files in a per-user 0700 folder (RuntimeFolder.h): "<name>.lock",
// whose exclusive lock (flock) elects the primary process, and
// "<name>.socket", a Unix domain socket on which the primary listens. A
// later process finds the lock taken, connects, sends its command line as a
// 4-byte big-endian length followed by that many bytes (at most
// maxMessageBytes), waits for a one-byte acknowledgement and ends.
//
// The primary accepts a connection only from a process of its own user id
// (SO_PEERCRED), bounds every connection to ioTimeoutMs in all, and refuses
// (closes without acknowledging) a message above the limit. A socket file
// left by a primary that died is replaced by the next primary, which holds
// the lock while it does. Every descriptor is close-on-exec, so a child
// process (the database server) never inherits the lock.
class SingleInstance
{
public:
    enum class Outcome
    {
        primary, // this process holds the lock and listens
        handedOver, // another process took the command line
        primaryNotAnswering, // the lock is held, but its holder did not answer in time
        folderUnusable // the folder cannot be used: no single-instance guard
    };

    // Called on the listener thread with each command line received, always
    // valid UTF-8 (see withValidUtf8): a peer may send any bytes, and the
    // application's text functions read past the end of invalid sequences.
    using Receiver = std::function<void (const std::string& commandLine)>;

    static constexpr std::uint32_t maxMessageBytes = 64 * 1024;
    static constexpr int ioTimeoutMs = 2000;
    static constexpr std::uint8_t acknowledgement = 0x06;

    SingleInstance (std::string folder, std::string name);
    // Stops listening, removes the socket file and releases the lock.
    ~SingleInstance();

    // Takes the lock, or hands the command line to the process that holds
    // it. Retries for up to timeoutMs while the holder is not listening yet
    // (it may be starting) or has just ended.
    Outcome start (const std::string& commandLine, Receiver receiver, int timeoutMs = 5000);

    bool isPrimary() const { return primary; }
    bool isListening() const { return listenFd >= 0; }
    const std::string& getFolder() const { return folder; }
    std::string getLockPath() const { return folder + "/" + name + ".lock"; }
    std::string getSocketPath() const { return folder + "/" + name + ".socket"; }

    // The text with every byte that starts no valid UTF-8 sequence (overlong
    // forms, surrogates and values above U+10FFFF included) replaced by "?".
    static std::string withValidUtf8 (const std::string& text);

    // Sends one command line to the primary listening at socketPath; true
    // when it acknowledged. Fails at once when nobody listens there.
    static bool sendToPrimary (const std::string& socketPath, const std::string& commandLine, int timeoutMs);

private:
    bool tryTakeLock();
    bool listen();
    void run();
    void serve (int connection);

    const std::string folder, name;
    int lockFd = -1, listenFd = -1;
    int wakeFds[2] { -1, -1 };
    bool primary = false;
    Receiver receiver;
    std::thread listener;

    SingleInstance (const SingleInstance&) = delete;
    SingleInstance& operator= (const SingleInstance&) = delete;
};
} // namespace instance
