#pragma once

#include "database/driver/BulkWrite.h"
#include "database/driver/Cursor.h"
#include "database/driver/Document.h"
#include "database/driver/FindOptions.h"
#include "database/driver/WriteResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _mongoc_collection_t mongoc_collection_t;

namespace driver
{
// One collection of a database (RAII over mongoc_collection_t). It belongs
// to the client it was opened through and, like that client, is used by one
// thread at a time. Every server or driver error throws DriverException.
class Collection
{
public:
    explicit Collection (mongoc_collection_t* collection) noexcept;
    Collection (Collection&& other) noexcept;
    Collection& operator= (Collection&& other) noexcept;
    Collection (const Collection&) = delete;
    Collection& operator= (const Collection&) = delete;
    ~Collection();

    std::string getName() const;

    Cursor find (const Document& filter, const FindOptions& options = {});
    std::optional<Document> findOne (const Document& filter, const FindOptions& options = {});

    WriteResult insertOne (const Document& document);
    WriteResult insertMany (const std::vector<Document>& documents, bool ordered = true);
    WriteResult updateOne (const Document& filter, const Document& update, bool upsert = false);
    WriteResult updateMany (const Document& filter, const Document& update, bool upsert = false);
    WriteResult replaceOne (const Document& filter, const Document& replacement, bool upsert = false);
    WriteResult deleteOne (const Document& filter);
    WriteResult deleteMany (const Document& filter);

    // Operations are added to the bulk and sent by its execute().
    BulkWrite createBulkWrite (bool ordered = true);

    // options may hold "limit" and "skip".
    int64_t countDocuments (const Document& filter = {}, const Document& options = {});
    int64_t estimatedDocumentCount();

    // pipeline: an array document of stages (DocumentBuilder::array()).
    // options: for example { "allowDiskUse": true }.
    Cursor aggregate (const Document& pipeline, const Document& options = {});

    // Creates one index; options are merged into the index description
    // (for example { "unique": true }). Without a "name" option the index
    // gets libmongoc's name for its keys ("filePath_1", "veskUUID_-1_userId_-1",
    // "searchable_text"). Returns the name used.
    std::string createIndex (const Document& keys, const Document& options = {});
    void dropIndex (const std::string& name);
    // Drops the index named by libmongoc's rule from its keys.
    void dropIndexByKeys (const Document& keys);
    std::vector<Document> listIndexes();
    static std::string indexNameForKeys (const Document& keys);

    // Dropping a collection that does not exist is no error.
    void drop();
    void rename (const std::string& newName, bool dropTargetBeforeRename = false);

    mongoc_collection_t* get() const noexcept { return handle; }

private:
    mongoc_collection_t* handle = nullptr;
};
} // namespace driver
