#pragma once

#include "Catalogue.h"
#include "Json.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace service
{

// One page of a catalogue search: the request body of the search endpoint
// ("Query", "Filters", "PageSize", "Sort", "ContinuationToken") applied to the
// sounds of one library (or of the whole catalogue), answered as
// {"sounds": [...], "continuationToken": "..."} with the token present only
// while further sounds remain.
class CatalogueSearch
{
public:
    // Resolves a "collectionId" filter value that names no library: the
    // sound ids of a user collection the caller may read, or nothing.
    using CollectionResolver = std::function<std::optional<std::set<std::string>> (const std::string&)>;

    CatalogueSearch (const Catalogue& catalogue, std::string baseUrl);

    Json run (const std::string& libraryScope, const Json& body, const CollectionResolver& resolver) const;

    static constexpr int maxPageSize = 500;

private:
    const Catalogue& catalogue;
    std::string base;
};

} // namespace service
