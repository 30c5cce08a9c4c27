#pragma once

#include "database/driver/Database.h"
#include "database/driver/Document.h"

#include <string>
#include <vector>

typedef struct _mongoc_client_t mongoc_client_t;

namespace driver
{
// A connection to the server. A Client made from a connection string owns
// its libmongoc client; the Client of a PoolEntry is borrowed from the pool.
// A client is not thread-safe: one thread at a time uses it and what was
// opened through it (databases, collections, cursors, bulk writes), and all
// of those go before the client does. Errors throw DriverException.
class Client
{
public:
    // A single client on a connection string such as
    // "mongodb://127.0.0.1:27017/?serverSelectionTimeoutMS=10000&connectTimeoutMS=12000".
    // Throws DriverException when the string is not a valid connection string.
    explicit Client (const std::string& uri);
    Client (Client&& other) noexcept;
    Client& operator= (Client&& other) noexcept;
    Client (const Client&) = delete;
    Client& operator= (const Client&) = delete;
    ~Client();

    Database database (const std::string& name) const;
    Database operator[] (const std::string& name) const { return database (name); }

    // Runs a command on the named database ("admin" for server commands)
    // and returns the server's reply.
    Document runCommand (const std::string& databaseName, const Document& command);

    // The server's database list: one document per database ("name",
    // "sizeOnDisk", "empty"), in the server's order.
    std::vector<Document> listDatabases();
    std::vector<std::string> listDatabaseNames();

    mongoc_client_t* get() const noexcept { return handle; }

private:
    friend class PoolEntry;
    Client (mongoc_client_t* borrowed, bool owns) noexcept;

    mongoc_client_t* handle = nullptr;
    bool owned = false;
};
} // namespace driver
