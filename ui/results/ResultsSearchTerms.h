#pragma once

#include "search/SearchQuery.h"
#include "ui/look/SearchTermSource.h"

#include <vector>

// The terms of the current search as the results cells mark them: every
// term of every group of the query the search manager last started, taken
// once per search (not once per painted cell).
class ResultsSearchTerms : public SearchTermSource
{
public:
    ResultsSearchTerms();
    ~ResultsSearchTerms() override;

    // Takes the query's terms; the source is the current one only while
    // there are terms to mark (cells of a search without terms are drawn
    // without looking for any).
    void setQuery (const SearchQuery& query);

    std::vector<Term> getSearchTerms() const override { return terms; }

private:
    std::vector<Term> terms;
};
