#pragma once

// What a filter tag stands for. The numbers are stable.
enum FilterTagKind : int
{
    TermGroup = 0, // one term group of the query, one segment per alternative
    Sort = 1, // the query's sort, shown by its field without "_normalized"
    Filter = 2, // one filter that is not a collection filter
    CollectionFilters = 3 // every collection filter of the query, merged
};
