#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The terms of the current search, which the results cells mark in their
// text. The results table registers its source (ResultsSearchTerms) while
// the current search has terms.
class SearchTermSource
{
public:
    enum TermFlag
    {
        required = 0,
        excluded = 1,
        alternative = 2
    };

    struct Term
    {
        juce::String text;
        int flag = required;
    };

    virtual ~SearchTermSource();

    // Every term of every group of the current query.
    virtual std::vector<Term> getSearchTerms() const = 0;

    // The source of the last search (null when none); message thread only.
    static SearchTermSource* getCurrent();
    static void setCurrent (SearchTermSource* source);

private:
    static SearchTermSource* current;
};
