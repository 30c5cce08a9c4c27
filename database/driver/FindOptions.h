#pragma once

#include "database/driver/Document.h"

#include <cstdint>
#include <optional>

namespace driver
{
// Options of a find: how many documents (limit), how many per server
// round trip (batch size), the order (sort), the fields returned
// (projection) and how many to pass over first (skip). Unset options are
// left to the server.
class FindOptions
{
public:
    FindOptions& setLimit (int64_t n)
    {
        limit = n;
        return *this;
    }
    FindOptions& setBatchSize (int32_t n)
    {
        batchSize = n;
        return *this;
    }
    FindOptions& setSkip (int64_t n)
    {
        skip = n;
        return *this;
    }
    FindOptions& setSort (Document d)
    {
        sort = std::move (d);
        return *this;
    }
    FindOptions& setProjection (Document d)
    {
        projection = std::move (d);
        return *this;
    }

    const std::optional<int64_t>& getLimit() const noexcept { return limit; }
    const std::optional<int32_t>& getBatchSize() const noexcept { return batchSize; }
    const std::optional<int64_t>& getSkip() const noexcept { return skip; }
    const std::optional<Document>& getSort() const noexcept { return sort; }
    const std::optional<Document>& getProjection() const noexcept { return projection; }

    // The options document libmongoc's find takes.
    Document toDocument() const;

private:
    std::optional<int64_t> limit;
    std::optional<int32_t> batchSize;
    std::optional<int64_t> skip;
    std::optional<Document> sort;
    std::optional<Document> projection;
};
} // namespace driver
