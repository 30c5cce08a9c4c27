/*
 * Flattens the manager's current query into a list of terms on each request, keeping no copy, so
 * the manager must outlive this object.
 */
#include "app/SearchManagerTerms.h"

SearchManagerTerms::SearchManagerTerms (const VeskSearchManager& managerToRead)
    : manager (managerToRead)
{
    setCurrent (this);
}

SearchManagerTerms::~SearchManagerTerms()
{
    // A later instance may have taken over as the current source; that one must not be cleared.
    if (getCurrent() == this)
        setCurrent (nullptr);
}

std::vector<SearchTermSource::Term> SearchManagerTerms::getSearchTerms() const { return termsOf (manager.getQuery()); }

std::vector<SearchTermSource::Term> SearchManagerTerms::termsOf (const SearchQuery& query)
{
    std::vector<Term> terms;
    const auto add = [&terms] (const SearchTerm& t)
    {
        if (t.text.isNotEmpty())
            terms.push_back ({ t.text, (int) t.flag });
    };
    for (const auto& group : query.groups)
    {
        if (group.alternatives.empty())
            add (group);
        for (const auto& alternative : group.alternatives)
            add (alternative);
    }
    return terms;
}
