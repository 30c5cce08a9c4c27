#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::test
{
// A tiny server that speaks just enough of the MongoDB wire protocol
// (OP_QUERY handshake, OP_MSG commands) to answer a connection probe with a
// chosen version and data path. For the cases the stand-in server cannot
// play (an old or newer version, no data path at all).
class FakeMongoServer
{
public:
    struct Answers
    {
        std::string version { "4.4.18" };
        std::optional<std::string> dbPath; // none: "parsed" has no "storage"
    };

    explicit FakeMongoServer (Answers answers);
    ~FakeMongoServer();

    // Listens on a free port of 127.0.0.1; false when that fails.
    bool start();
    int getPort() const noexcept { return port; }

private:
    void acceptLoop();
    void serve (int fd);

    Answers answers;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptThread;
    std::mutex connectionsLock;
    std::vector<std::thread> connections;
    std::vector<int> connectionFds;
};
} // namespace orvanta::test
