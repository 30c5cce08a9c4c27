/*
 * Holds one borrowed client together with a share in its pool, and pushes the client back on
 * destruction or when another entry is moved in.
 */
#include "database/driver/PoolEntry.h"

#include <mongoc/mongoc.h>

#include <utility>

namespace driver
{
PoolEntry::PoolEntry (std::shared_ptr<mongoc_client_pool_t> owner, mongoc_client_t* c) noexcept
    : pool (std::move (owner))
    , client (c, false)
{
}

PoolEntry::PoolEntry (PoolEntry&& other) noexcept
    : pool (std::move (other.pool))
    , client (std::move (other.client))
{
}

PoolEntry& PoolEntry::operator= (PoolEntry&& other) noexcept
{
    if (this != &other)
    {
        // The current client must go back first, or overwriting the handle would lose it.
        giveBack();
        pool = std::move (other.pool);
        client = std::move (other.client);
    }
    return *this;
}

PoolEntry::~PoolEntry() { giveBack(); }

void PoolEntry::giveBack() noexcept
{
    if (pool != nullptr && client.handle != nullptr)
        mongoc_client_pool_push (pool.get(), client.handle);
    // Cleared so a second call pushes nothing.
    client.handle = nullptr;
    pool.reset();
}
} // namespace driver
