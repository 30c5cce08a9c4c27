#pragma once

#include "Engine.h"
#include "Logger.h"
#include "ServerOptions.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mongod
{

// The network side: listening sockets, one thread per connection, the
// peer check and the wire protocol (OP_MSG, and OP_QUERY commands answered
// with OP_REPLY).
class Server
{
public:
    Server (Engine& engine, Logger& logger, const ServerOptions& options);
    // False when an address cannot be bound.
    bool listen (std::string& error);
    // Accepts connections for ever.
    void serve();

private:
    void acceptLoop (int fd);
    void handleConnection (int fd, int64_t id);
    bool peerIsSameUser (int fd);
    // Returns false when the connection must be closed.
    bool handleMessage (int fd, int64_t id, const uint8_t* message, size_t length);
    bool sendAll (int fd, const std::string& data);

    Engine& engine;
    Logger& logger;
    const ServerOptions& options;
    std::vector<int> listeners;
    std::atomic<int64_t> nextConnectionId { 1 };
    std::atomic<int32_t> nextRequestId { 1 };
};

} // namespace mongod
