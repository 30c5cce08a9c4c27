/*
 * Reads write counts out of a reply, with one function for each of libmongoc's two sets of field
 * names; a missing count reads as 0.
 */
#include "database/driver/WriteResult.h"

#include "database/driver/DocumentElement.h"

namespace driver
{
WriteResult WriteResult::fromOperationReply (const Document& reply)
{
    WriteResult r;
    r.inserted = reply["insertedCount"].asInt64Or (0);
    r.matched = reply["matchedCount"].asInt64Or (0);
    r.modified = reply["modifiedCount"].asInt64Or (0);
    r.deleted = reply["deletedCount"].asInt64Or (0);
    r.upserted = reply["upsertedCount"].asInt64Or (0);
    return r;
}

// Bulk replies say "nRemoved" for deletions, and their keys do not match those of single
// operations, so the wrong reader would yield zeros.
WriteResult WriteResult::fromBulkReply (const Document& reply)
{
    WriteResult r;
    r.inserted = reply["nInserted"].asInt64Or (0);
    r.matched = reply["nMatched"].asInt64Or (0);
    r.modified = reply["nModified"].asInt64Or (0);
    r.deleted = reply["nRemoved"].asInt64Or (0);
    r.upserted = reply["nUpserted"].asInt64Or (0);
    return r;
}
} // namespace driver
