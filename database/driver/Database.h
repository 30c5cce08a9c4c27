#pragma once

#include "database/driver/Collection.h"
#include "database/driver/Document.h"

#include <string>
#include <vector>

typedef struct _mongoc_database_t mongoc_database_t;

namespace driver
{
// One database on the server (RAII over mongoc_database_t), opened through
// a client and used on that client's thread. Errors throw DriverException.
class Database
{
public:
    explicit Database (mongoc_database_t* database) noexcept;
    Database (Database&& other) noexcept;
    Database& operator= (Database&& other) noexcept;
    Database (const Database&) = delete;
    Database& operator= (const Database&) = delete;
    ~Database();

    std::string getName() const;

    Collection collection (const std::string& name) const;
    Collection operator[] (const std::string& name) const { return collection (name); }

    bool hasCollection (const std::string& name) const;
    std::vector<std::string> listCollectionNames() const;
    // Fails (code 48) when the collection exists already.
    Collection createCollection (const std::string& name, const Document& options = {});

    Document runCommand (const Document& command);
    void drop();

    mongoc_database_t* get() const noexcept { return handle; }

private:
    mongoc_database_t* handle = nullptr;
};
} // namespace driver
