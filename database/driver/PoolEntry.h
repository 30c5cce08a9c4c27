#pragma once

#include "database/driver/Client.h"

#include <memory>

typedef struct _mongoc_client_pool_t mongoc_client_pool_t;

namespace driver
{
class Pool;

// A client taken from a Pool; it goes back to the pool when the entry is
// destroyed. The entry keeps the pool's connection machinery alive, so it
// may outlive the Pool object it came from. Move-only; use it like a
// pointer to its Client (entry->database ("x")).
class PoolEntry
{
public:
    PoolEntry (PoolEntry&& other) noexcept;
    PoolEntry& operator= (PoolEntry&& other) noexcept;
    PoolEntry (const PoolEntry&) = delete;
    PoolEntry& operator= (const PoolEntry&) = delete;
    ~PoolEntry();

    Client& operator*() noexcept { return client; }
    Client* operator->() noexcept { return &client; }
    Client& getClient() noexcept { return client; }

private:
    friend class Pool;
    PoolEntry (std::shared_ptr<mongoc_client_pool_t> owner, mongoc_client_t* c) noexcept;
    void giveBack() noexcept;

    std::shared_ptr<mongoc_client_pool_t> pool;
    Client client;
};
} // namespace driver
