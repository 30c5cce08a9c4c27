/*
 * Wraps one libmongoc database handle and turns the library's C results into owned C++ values and
 * exceptions. A move leaves null behind in the source, so a handle is destroyed by one owner, and
 * a moved-from object can still be destroyed or assigned to. Where libmongoc reports a
 * bson_error_t, a failure is passed on to DriverException::raise.
 */
#include "database/driver/Database.h"

#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

#include <utility>

namespace driver
{
Database::Database (mongoc_database_t* d) noexcept
    : handle (d)
{
}

Database::Database (Database&& other) noexcept
    : handle (std::exchange (other.handle, nullptr))
{
}

Database& Database::operator= (Database&& other) noexcept
{
    // Without this test, self-assignment would destroy the handle and then store the dead pointer
    // again.
    if (this != &other)
    {
        if (handle != nullptr)
            mongoc_database_destroy (handle);
        handle = std::exchange (other.handle, nullptr);
    }
    return *this;
}

Database::~Database()
{
    if (handle != nullptr)
        mongoc_database_destroy (handle);
}

std::string Database::getName() const { return mongoc_database_get_name (handle); }

Collection Database::collection (const std::string& name) const { return Collection (mongoc_database_get_collection (handle, name.c_str())); }

bool Database::hasCollection (const std::string& name) const
{
    // Zeroed because a false result stands for both a missing collection and a failure: a code
    // still at 0 means the collection was simply not found.
    bson_error_t error {};
    const bool found = mongoc_database_has_collection (handle, name.c_str(), &error);
    if (! found && error.code != 0)
        DriverException::raise (error);
    return found;
}

std::vector<std::string> Database::listCollectionNames() const
{
    bson_error_t error;
    char** names = mongoc_database_get_collection_names_with_opts (handle, nullptr, &error);
    if (names == nullptr)
        DriverException::raise (error);

    std::vector<std::string> result;
    // The array ends with a null pointer, so a database without collections gives an empty vector.
    for (char** n = names; *n != nullptr; ++n)
        result.emplace_back (*n);
    bson_strfreev (names);
    return result;
}

Collection Database::createCollection (const std::string& name, const Document& options)
{
    bson_error_t error;
    mongoc_collection_t* c = mongoc_database_create_collection (handle, name.c_str(), options.get(), &error);
    if (c == nullptr)
        DriverException::raise (error);
    return Collection (c);
}

Document Database::runCommand (const Document& command)
{
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_database_command_simple (handle, command.get(), nullptr, &reply, &error);
    // libmongoc initialises the reply even when the command fails, so it is copied and destroyed
    // before the check. Raising first would leak it, and the copy still gives raise() the server's
    // details.
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (! ok)
        DriverException::raise (error, replyDoc.get());
    return replyDoc;
}

void Database::drop()
{
    bson_error_t error;
    if (! mongoc_database_drop_with_opts (handle, nullptr, &error))
        DriverException::raise (error);
}
} // namespace driver
