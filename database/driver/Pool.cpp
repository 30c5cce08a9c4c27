/*
 * Opens a libmongoc client pool from a connection string and lends out its clients as entries that
 * share ownership of the pool.
 */
#include "database/driver/Pool.h"

#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

namespace driver
{
Pool::Pool (const std::string& uri)
    : uriText (uri)
{
    bson_error_t error;
    mongoc_uri_t* parsed = mongoc_uri_new_with_error (uri.c_str(), &error);
    if (parsed == nullptr)
        DriverException::raise (error);

    mongoc_client_pool_t* p = mongoc_client_pool_new_with_error (parsed, &error);
    // Released before the check so that both the failing and the successful path free it.
    mongoc_uri_destroy (parsed);
    if (p == nullptr)
        DriverException::raise (error);

    // Server errors as the server reported them (domain "server", its code).
    mongoc_client_pool_set_error_api (p, MONGOC_ERROR_API_VERSION_2);
    // The deleter runs when the last owner, Pool or PoolEntry, lets go.
    pool = std::shared_ptr<mongoc_client_pool_t> (p, mongoc_client_pool_destroy);
}

Pool::~Pool() = default;

PoolEntry Pool::acquire()
{
    mongoc_client_t* c = mongoc_client_pool_pop (pool.get());
    return PoolEntry (pool, c);
}

std::optional<PoolEntry> Pool::tryAcquire()
{
    mongoc_client_t* c = mongoc_client_pool_try_pop (pool.get());
    // Null means no client could be had at once.
    if (c == nullptr)
        return std::nullopt;
    return PoolEntry (pool, c);
}
} // namespace driver
