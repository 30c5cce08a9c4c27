#pragma once

#include "search/VeskSearchManager.h"
#include "ui/look/SearchTermSource.h"

// The terms of the search manager's current query, as the results cells
// mark them: every alternative of every term group (a group without
// alternatives stands for itself), with its flag. While it exists it is the
// current source of the look kit.
class SearchManagerTerms : public SearchTermSource
{
public:
    explicit SearchManagerTerms (const VeskSearchManager& manager);
    ~SearchManagerTerms() override;

    std::vector<Term> getSearchTerms() const override;
    static std::vector<Term> termsOf (const SearchQuery& query);

private:
    const VeskSearchManager& manager;
};
