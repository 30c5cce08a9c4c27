#pragma once

#include "database/driver/Document.h"
#include "database/driver/WriteResult.h"

#include <cstddef>
#include <optional>

typedef struct _mongoc_bulk_operation_t mongoc_bulk_operation_t;

namespace driver
{
// A bulk write on one collection (RAII over mongoc_bulk_operation_t), made
// by Collection::createBulkWrite. Ordered bulks stop at the first failed
// operation; unordered ones try every operation.
//
// execute() runs the collected operations once. A bulk without operations
// is never sent: execute() then returns nothing. When an operation fails,
// execute() throws DriverException whose reply holds the server's counts
// and "writeErrors" (DriverException::getWriteErrors gives each failed
// operation's index, in the order the operations were added).
// Adding an operation libmongoc refuses (for example an update without
// update operators) throws DriverException at once.
class BulkWrite
{
public:
    explicit BulkWrite (mongoc_bulk_operation_t* bulk) noexcept;
    BulkWrite (BulkWrite&& other) noexcept;
    BulkWrite& operator= (BulkWrite&& other) noexcept;
    BulkWrite (const BulkWrite&) = delete;
    BulkWrite& operator= (const BulkWrite&) = delete;
    ~BulkWrite();

    BulkWrite& insertOne (const Document& document);
    BulkWrite& updateOne (const Document& filter, const Document& update, bool upsert = false);
    // As updateOne, for an update its maker built of update operators only:
    // only its top-level keys are checked here, not every key and text of
    // it again (what the server checks anyway).
    BulkWrite& updateOneOfOperators (const Document& filter, const Document& update, bool upsert = false);
    BulkWrite& updateMany (const Document& filter, const Document& update, bool upsert = false);
    BulkWrite& replaceOne (const Document& filter, const Document& replacement, bool upsert = false);
    BulkWrite& deleteOne (const Document& filter);
    BulkWrite& deleteMany (const Document& filter);

    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

    // Throws std::logic_error when called a second time.
    std::optional<WriteResult> execute();

private:
    void check (bool ok, const bson_error_t& error);

    mongoc_bulk_operation_t* handle = nullptr;
    size_t count = 0;
    bool executed = false;
};
} // namespace driver
