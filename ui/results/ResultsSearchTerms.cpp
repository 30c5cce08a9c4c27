/*
 * Flattens a query's groups into one list of terms and registers or withdraws this object as the
 * current source.
 */
#include "ui/results/ResultsSearchTerms.h"

ResultsSearchTerms::ResultsSearchTerms() = default;
ResultsSearchTerms::~ResultsSearchTerms() = default;

void ResultsSearchTerms::setQuery (const SearchQuery& query)
{
    terms.clear();
    for (const auto& group : query.groups)
    {
        // The group's own text counts only when it has no alternatives.
        if (group.alternatives.empty())
            terms.push_back ({ group.text, (int) group.flag });
        for (const auto& choice : group.alternatives)
            terms.push_back ({ choice.text, (int) choice.flag });
    }

    // Withdraws only itself; another current source is left in place.
    if (! terms.empty())
        setCurrent (this);
    else if (getCurrent() == this)
        setCurrent (nullptr);
}
