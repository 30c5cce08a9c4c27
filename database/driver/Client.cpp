/*
 * Opens a libmongoc client from a connection string, or wraps an existing one, and uses it to open
 * databases, run commands and list databases. The owned flag decides whether the handle is
 * destroyed with the object; moving hands over both handle and flag. Failed calls become a
 * DriverException, with the server's reply attached where there is one.
 */
#include "database/driver/Client.h"

#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

#include <utility>

namespace driver
{
Client::Client (const std::string& uriText)
{
    bson_error_t error;
    mongoc_uri_t* uri = mongoc_uri_new_with_error (uriText.c_str(), &error);
    if (uri == nullptr)
        DriverException::raise (error);

    // Creating the client does not contact the server yet, so an unreachable server shows up at
    // the first operation. The client keeps its own copy of the URI, which can therefore be
    // destroyed before the result is checked, on success and failure alike.
    handle = mongoc_client_new_from_uri_with_error (uri, &error);
    mongoc_uri_destroy (uri);
    if (handle == nullptr)
        DriverException::raise (error);

    owned = true;
    // Server errors as the server reported them (domain "server", its code).
    mongoc_client_set_error_api (handle, MONGOC_ERROR_API_VERSION_2);
}

Client::Client (mongoc_client_t* borrowed, bool owns) noexcept
    : handle (borrowed)
    , owned (owns)
{
}

Client::Client (Client&& other) noexcept
    : handle (std::exchange (other.handle, nullptr))
    , owned (std::exchange (other.owned, false))
{
}

Client& Client::operator= (Client&& other) noexcept
{
    if (this != &other)
    {
        // The old client is released before the new one is taken over, but only if this object
        // owns it.
        if (owned && handle != nullptr)
            mongoc_client_destroy (handle);
        handle = std::exchange (other.handle, nullptr);
        owned = std::exchange (other.owned, false);
    }
    return *this;
}

Client::~Client()
{
    if (owned && handle != nullptr)
        mongoc_client_destroy (handle);
}

Database Client::database (const std::string& name) const { return Database (mongoc_client_get_database (handle, name.c_str())); }

Document Client::runCommand (const std::string& databaseName, const Document& command)
{
    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_client_command_simple (handle, databaseName.c_str(), command.get(), nullptr, &reply, &error);
    // The reply is kept before the error check, so a failed command can throw with what the server
    // answered.
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (! ok)
        DriverException::raise (error, replyDoc.get());
    return replyDoc;
}

std::vector<Document> Client::listDatabases()
{
    Cursor cursor (mongoc_client_find_databases_with_opts (handle, nullptr));
    return cursor.readAll();
}

std::vector<std::string> Client::listDatabaseNames()
{
    std::vector<std::string> names;
    // Entries without a string "name" are skipped, so this list can be shorter than the one from
    // listDatabases().
    for (const auto& d : listDatabases())
        if (const auto n = d["name"]; n.isString())
            names.push_back (n.getString());
    return names;
}
} // namespace driver
