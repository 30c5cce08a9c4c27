#pragma once

#include "database/driver/PoolEntry.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _mongoc_client_pool_t mongoc_client_pool_t;

namespace driver
{
// The thread-safe client pool on one connection string (RAII over
// mongoc_client_pool_t). Every thread that talks to the server takes its own
// client with acquire() and keeps it while it works. The connection string
// carries the time-outs and the minimum pool size, e.g.
// "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000&minPoolSize=10".
//
// The libmongoc pool ends when the Pool and every entry taken from it are gone.
class Pool
{
public:
    // Throws DriverException when the connection string is not valid.
    explicit Pool (const std::string& uri);
    ~Pool();
    Pool (const Pool&) = delete;
    Pool& operator= (const Pool&) = delete;

    // Waits until a client is free.
    PoolEntry acquire();
    // A client when one is free at once, otherwise nothing.
    std::optional<PoolEntry> tryAcquire();

    const std::string& getUri() const noexcept { return uriText; }

private:
    std::shared_ptr<mongoc_client_pool_t> pool;
    std::string uriText;
};
} // namespace driver
