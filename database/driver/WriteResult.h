#pragma once

#include "database/driver/Document.h"

#include <cstdint>

namespace driver
{
// What a write (one operation or a bulk write) did, from the server's reply.
class WriteResult
{
public:
    int64_t inserted = 0;
    int64_t matched = 0;
    int64_t modified = 0;
    int64_t deleted = 0;
    int64_t upserted = 0;

    // From the reply of a single insert/update/replace/delete
    // ("insertedCount", "matchedCount", ...).
    static WriteResult fromOperationReply (const Document& reply);
    // From the reply of a bulk write ("nInserted", "nMatched", ...).
    static WriteResult fromBulkReply (const Document& reply);
};
} // namespace driver
