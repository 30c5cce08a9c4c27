/*
 * Turns reads, writes, counts and index work on one collection into libmongoc calls. Single writes
 * go through runWrite(), which keeps the reply, throws on failure and otherwise converts the reply
 * to a WriteResult. Reads return a Cursor, so their errors surface when the cursor is read rather
 * than when it is made. Index creation and removal by keys share one naming rule, which is how an
 * index made without a name can be found again.
 */
#include "database/driver/Collection.h"

#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

#include <utility>

namespace driver
{
namespace
{
Document upsertOptions (bool upsert) { return upsert ? DocumentBuilder().appendBool ("upsert", true).build() : Document(); }

// Runs a libmongoc write that fills a reply, throwing on failure.
template <typename Call>
WriteResult runWrite (Call&& call)
{
    // The call must fill the reply whether it succeeds or fails, as libmongoc's write functions
    // do. The reply is saved in replyDoc and then destroyed before any throw, so neither path
    // leaks it.
    bson_t reply;
    bson_error_t error;
    const bool ok = call (&reply, &error);
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (! ok)
        DriverException::raise (error, replyDoc.get());
    return WriteResult::fromOperationReply (replyDoc);
}

// Accepts either the code or the message text, so an error that carries only one of them is still
// recognised.
bool isNamespaceNotFound (const bson_error_t& error) { return error.code == 26 || std::string (error.message).find ("ns not found") != std::string::npos; }
} // namespace

Collection::Collection (mongoc_collection_t* c) noexcept
    : handle (c)
{
}

Collection::Collection (Collection&& other) noexcept
    : handle (std::exchange (other.handle, nullptr))
{
}

Collection& Collection::operator= (Collection&& other) noexcept
{
    if (this != &other)
    {
        if (handle != nullptr)
            mongoc_collection_destroy (handle);
        // Taking the handle leaves the source null, so just one of the two objects destroys it.
        handle = std::exchange (other.handle, nullptr);
    }
    return *this;
}

Collection::~Collection()
{
    if (handle != nullptr)
        mongoc_collection_destroy (handle);
}

std::string Collection::getName() const { return mongoc_collection_get_name (handle); }

Cursor Collection::find (const Document& filter, const FindOptions& options)
{
    // The options only need to live through this call, since libmongoc copies them and the filter
    // into the cursor. The query is sent at the first read.
    const auto opts = options.toDocument();
    return Cursor (mongoc_collection_find_with_opts (handle, filter.get(), opts.get(), nullptr));
}

std::optional<Document> Collection::findOne (const Document& filter, const FindOptions& options)
{
    // Works on a copy, so the caller's options stay as they are; a limit set there is replaced by
    // 1. The result is empty when nothing matches.
    FindOptions one = options;
    one.setLimit (1);
    auto cursor = find (filter, one);
    return cursor.next();
}

WriteResult Collection::insertOne (const Document& document)
{
    return runWrite ([&] (bson_t* reply, bson_error_t* error) { return mongoc_collection_insert_one (handle, document.get(), nullptr, reply, error); });
}

WriteResult Collection::insertMany (const std::vector<Document>& documents, bool ordered)
{
    // An empty list returns a default result without contacting the server.
    if (documents.empty())
        return {};

    // (void pointers: bson_t's alignment attribute makes a vector of bson_t
    // pointers warn.)
    std::vector<const void*> pointers;
    // The pointers refer to the caller's documents and keep their order, so position i here is
    // documents[i]. They are valid only while that vector is unchanged, which covers the call
    // below.
    pointers.reserve (documents.size());
    for (const auto& d : documents)
        pointers.push_back (d.get());

    // With ordered true the server stops at the first document that fails; with false it tries the
    // remaining ones too.
    const auto opts = DocumentBuilder().appendBool ("ordered", ordered).build();
    return runWrite (
        [&] (bson_t* reply, bson_error_t* error)
        { return mongoc_collection_insert_many (handle, reinterpret_cast<const bson_t**> (pointers.data()), pointers.size(), opts.get(), reply, error); });
}

WriteResult Collection::updateOne (const Document& filter, const Document& update, bool upsert)
{
    const auto opts = upsertOptions (upsert);
    return runWrite ([&] (bson_t* reply, bson_error_t* error)
                     { return mongoc_collection_update_one (handle, filter.get(), update.get(), opts.get(), reply, error); });
}

WriteResult Collection::updateMany (const Document& filter, const Document& update, bool upsert)
{
    const auto opts = upsertOptions (upsert);
    return runWrite ([&] (bson_t* reply, bson_error_t* error)
                     { return mongoc_collection_update_many (handle, filter.get(), update.get(), opts.get(), reply, error); });
}

// The replacement is a whole document without update operators; libmongoc refuses one whose keys
// begin with "$".
WriteResult Collection::replaceOne (const Document& filter, const Document& replacement, bool upsert)
{
    const auto opts = upsertOptions (upsert);
    return runWrite ([&] (bson_t* reply, bson_error_t* error)
                     { return mongoc_collection_replace_one (handle, filter.get(), replacement.get(), opts.get(), reply, error); });
}

WriteResult Collection::deleteOne (const Document& filter)
{
    return runWrite ([&] (bson_t* reply, bson_error_t* error) { return mongoc_collection_delete_one (handle, filter.get(), nullptr, reply, error); });
}

WriteResult Collection::deleteMany (const Document& filter)
{
    return runWrite ([&] (bson_t* reply, bson_error_t* error) { return mongoc_collection_delete_many (handle, filter.get(), nullptr, reply, error); });
}

BulkWrite Collection::createBulkWrite (bool ordered)
{
    const auto opts = DocumentBuilder().appendBool ("ordered", ordered).build();
    // The BulkWrite takes over the new operation and destroys it. Nothing is sent until its
    // execute().
    return BulkWrite (mongoc_collection_create_bulk_operation_with_opts (handle, opts.get()));
}

int64_t Collection::countDocuments (const Document& filter, const Document& options)
{
    bson_t reply;
    bson_error_t error;
    // A negative count is libmongoc's sign of failure, so 0 is a valid answer meaning that no
    // document matches.
    const int64_t n = mongoc_collection_count_documents (handle, filter.get(), options.get(), nullptr, &reply, &error);
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (n < 0)
        DriverException::raise (error, replyDoc.get());
    return n;
}

// Takes no filter because the number comes from the collection's metadata instead of from
// examining documents. That makes it fast, but it can be off, for example after an unclean server
// shutdown; countDocuments() gives the exact number.
int64_t Collection::estimatedDocumentCount()
{
    bson_t reply;
    bson_error_t error;
    const int64_t n = mongoc_collection_estimated_document_count (handle, nullptr, nullptr, &reply, &error);
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (n < 0)
        DriverException::raise (error, replyDoc.get());
    return n;
}

Cursor Collection::aggregate (const Document& pipeline, const Document& options)
{
    // The pipeline is not reported on here: a bad stage makes reading the cursor fail, not this
    // call.
    return Cursor (mongoc_collection_aggregate (handle, MONGOC_QUERY_NONE, pipeline.get(), options.get(), nullptr));
}

std::string Collection::indexNameForKeys (const Document& keys)
{
    char* name = mongoc_collection_keys_to_index_string (keys.get());
    if (name == nullptr)
        return {};
    std::string s (name);
    // The text was allocated by libbson, so it is released with bson_free, after the copy into s.
    // Keys that cannot be turned into a name give an empty string, which createIndex() treats as
    // an error.
    bson_free (name);
    return s;
}

std::string Collection::createIndex (const Document& keys, const Document& options)
{
    // A non-empty name in the options wins; otherwise the name is derived from the keys. The
    // server requires a name for each index, so the call ends here if neither gives one.
    std::string name = options["name"].asStringOr ({});
    if (name.empty())
        name = indexNameForKeys (keys);
    if (name.empty())
    {
        bson_error_t error;
        bson_set_error (&error, MONGOC_ERROR_COMMAND, MONGOC_ERROR_COMMAND_INVALID_ARG, "cannot name an index with these keys");
        DriverException::raise (error);
    }

    DocumentBuilder indexModel;
    indexModel.appendDocument ("key", keys).appendString ("name", name);
    // "name" and "key" are already in the model, so they are skipped to avoid duplicate keys. A
    // "key" option therefore has no effect: the keys argument decides.
    for (const auto& e : options.elements())
        if (e.getKey() != "name" && e.getKey() != "key")
            indexModel.appendElement (e.getKey(), e);

    // For keys { "filePath": 1 } and options { "unique": true } the command names this collection
    // and holds a list with one index: { "key": { "filePath": 1 }, "name": "filePath_1", "unique":
    // true }.
    const auto command =
        DocumentBuilder().appendString ("createIndexes", getName()).openArray ("indexes").pushDocument().appendAll (indexModel.build()).close().close().build();

    bson_t reply;
    bson_error_t error;
    const bool ok = mongoc_collection_write_command_with_opts (handle, command.get(), nullptr, &reply, &error);
    Document replyDoc (&reply);
    bson_destroy (&reply);
    if (! ok)
        DriverException::raise (error, replyDoc.get());
    return name;
}

void Collection::dropIndex (const std::string& name)
{
    bson_error_t error;
    if (! mongoc_collection_drop_index_with_opts (handle, name.c_str(), nullptr, &error))
        DriverException::raise (error);
}

// Finds only an index that carries the derived name. One created with its own "name" option has to
// be dropped through dropIndex().
void Collection::dropIndexByKeys (const Document& keys) { dropIndex (indexNameForKeys (keys)); }

std::vector<Document> Collection::listIndexes()
{
    // A collection that does not exist has no indexes (the server reports
    // "ns not found" for it).
    Cursor cursor (mongoc_collection_find_indexes_with_opts (handle, nullptr));
    // The read sits inside the try because that is where the cursor reports its error. Only code
    // 26 becomes an empty list; any other error goes on to the caller unchanged.
    try
    {
        return cursor.readAll();
    }
    catch (const DriverException& e)
    {
        if (e.getErrorCode() == 26)
            return {};
        throw;
    }
}

void Collection::drop()
{
    bson_error_t error;
    // The error is looked at only after the drop has failed, since it is not filled in otherwise.
    // A missing collection already is the wanted end state, so that failure is ignored.
    if (! mongoc_collection_drop_with_opts (handle, nullptr, &error) && ! isNamespaceNotFound (error))
        DriverException::raise (error);
}

void Collection::rename (const std::string& newName, bool dropTargetBeforeRename)
{
    bson_error_t error;
    // No new database name: the collection stays in its own database.
    if (! mongoc_collection_rename (handle, nullptr, newName.c_str(), dropTargetBeforeRename, &error))
        DriverException::raise (error);
}
} // namespace driver
