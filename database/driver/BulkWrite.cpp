/*
 * Collects write operations in a libmongoc bulk handle and sends them together once. Each add
 * method passes its documents to libmongoc and lets check() either throw or count the operation,
 * then returns the object so that calls can be chained. The count decides whether execute() has
 * anything to send, and the executed flag blocks a second send. The handle belongs to one object
 * at a time and is destroyed with it.
 */
#include "database/driver/BulkWrite.h"

#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverException.h"

#include <mongoc/mongoc.h>

#include <stdexcept>
#include <utility>

namespace driver
{
namespace
{
Document upsertOptions (bool upsert) { return upsert ? DocumentBuilder().appendBool ("upsert", true).build() : Document(); }
} // namespace

BulkWrite::BulkWrite (mongoc_bulk_operation_t* b) noexcept
    : handle (b)
{
}

// The source is left with a null handle and a count of 0, so its destructor frees nothing.
BulkWrite::BulkWrite (BulkWrite&& other) noexcept
    : handle (std::exchange (other.handle, nullptr))
    , count (other.count)
    , executed (other.executed)
{
    other.count = 0;
}

BulkWrite& BulkWrite::operator= (BulkWrite&& other) noexcept
{
    if (this != &other)
    {
        if (handle != nullptr)
            mongoc_bulk_operation_destroy (handle);
        handle = std::exchange (other.handle, nullptr);
        count = std::exchange (other.count, 0);
        executed = other.executed;
    }
    return *this;
}

BulkWrite::~BulkWrite()
{
    if (handle != nullptr)
        mongoc_bulk_operation_destroy (handle);
}

// Counts accepted operations only, since raise() throws before the increment. The error comes in
// by reference, so it is read after the libmongoc call in the argument list has filled it.
void BulkWrite::check (bool ok, const bson_error_t& error)
{
    if (! ok)
        DriverException::raise (error);
    ++count;
}

BulkWrite& BulkWrite::insertOne (const Document& document)
{
    bson_error_t error;
    check (mongoc_bulk_operation_insert_with_opts (handle, document.get(), nullptr, &error), error);
    return *this;
}

BulkWrite& BulkWrite::updateOne (const Document& filter, const Document& update, bool upsert)
{
    bson_error_t error;
    const auto opts = upsertOptions (upsert);
    check (mongoc_bulk_operation_update_one_with_opts (handle, filter.get(), update.get(), opts.get(), &error), error);
    return *this;
}

BulkWrite& BulkWrite::updateOneOfOperators (const Document& filter, const Document& update, bool upsert)
{
    bson_error_t error;
    bson_iter_t it;
    // The loop stops at the first top-level key that does not begin with "$": an update with
    // "$set" and then "name" is refused at "name". An update without keys passes this test.
    bool operators = bson_iter_init (&it, update.get());
    while (operators && bson_iter_next (&it))
        operators = bson_iter_key (&it)[0] == '$';
    if (! operators)
    {
        bson_set_error (&error, MONGOC_ERROR_COMMAND, MONGOC_ERROR_COMMAND_INVALID_ARG, "Invalid key: update only works with $ operators");
        DriverException::raise (error);
    }
    DocumentBuilder opts;
    // Turns off libmongoc's own check of the update, which would walk the whole document; the loop
    // above stands in for its rule on operators.
    opts.appendBool ("validate", false);
    if (upsert)
        opts.appendBool ("upsert", true);
    // The document made by build() lives until the end of this statement, so its pointer stays
    // valid during the call.
    check (mongoc_bulk_operation_update_one_with_opts (handle, filter.get(), update.get(), opts.build().get(), &error), error);
    return *this;
}

BulkWrite& BulkWrite::updateMany (const Document& filter, const Document& update, bool upsert)
{
    bson_error_t error;
    const auto opts = upsertOptions (upsert);
    check (mongoc_bulk_operation_update_many_with_opts (handle, filter.get(), update.get(), opts.get(), &error), error);
    return *this;
}

BulkWrite& BulkWrite::replaceOne (const Document& filter, const Document& replacement, bool upsert)
{
    bson_error_t error;
    const auto opts = upsertOptions (upsert);
    check (mongoc_bulk_operation_replace_one_with_opts (handle, filter.get(), replacement.get(), opts.get(), &error), error);
    return *this;
}

BulkWrite& BulkWrite::deleteOne (const Document& filter)
{
    bson_error_t error;
    check (mongoc_bulk_operation_remove_one_with_opts (handle, filter.get(), nullptr, &error), error);
    return *this;
}

BulkWrite& BulkWrite::deleteMany (const Document& filter)
{
    bson_error_t error;
    check (mongoc_bulk_operation_remove_many_with_opts (handle, filter.get(), nullptr, &error), error);
    return *this;
}

std::optional<WriteResult> BulkWrite::execute()
{
    if (executed)
        throw std::logic_error ("BulkWrite: executed twice");
    // An empty bulk is not marked as executed, so operations can still be added and sent later.
    if (count == 0)
        return std::nullopt; // libmongoc would report an empty bulk as an error

    // Set before sending, so a bulk that fails cannot be sent again either.
    executed = true;
    bson_t reply;
    bson_error_t error;
    const uint32_t ok = mongoc_bulk_operation_execute (handle, &reply, &error);
    // The reply is filled on failure too and has to be destroyed on both paths. Moving it into
    // replyDoc first lets the error below carry it.
    Document replyDoc (&reply);
    bson_destroy (&reply);

    if (ok == 0)
        DriverException::raise (error, replyDoc.get());

    return WriteResult::fromBulkReply (replyDoc);
}
} // namespace driver
