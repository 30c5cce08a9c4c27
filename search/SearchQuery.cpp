/*
 * Narrows, edits and splits a search, and writes it out as text. The narrowing and removing
 * methods change the query they are called on, and splitForDatabase may widen it, so a caller who
 * still needs the original must keep a copy. splitForDatabase sorts the groups by how they can be
 * answered: exact words by the text index, partial matches by regular expressions, unwanted exact
 * words by an exclusion list. searchQueryToText turns groups back into search-box operators.
 */
#include "search/SearchQuery.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "search/Thesaurus.h"

#include <algorithm>

namespace
{
// Puts the operator of the match type back on the text: dog becomes dog* for STARTSWITH and *dog
// for ENDSWITH, while a CONTAINS term stays bare.
juce::String decorate (const SearchTerm& term)
{
    switch (term.matchType)
    {
        case SearchTerm::MatchType::EQUALS:
        {
            if (term.text.isEmpty())
                return "\"\"";

            // A quote already present at either end is not doubled.
            juce::String quoted;
            if (! term.text.startsWithChar ('"'))
                quoted << '"';
            quoted << term.text;
            if (! term.text.endsWithChar ('"'))
                quoted << '"';
            return quoted;
        }
        case SearchTerm::MatchType::STARTSWITH:
            return term.text + "*";
        case SearchTerm::MatchType::ENDSWITH:
            return "*" + term.text;
        case SearchTerm::MatchType::CONTAINS:
            break;
    }
    return term.text;
}

bool holdsText (const juce::String& text) { return text.containsNonWhitespaceChars(); }
} // namespace

SearchQuery SearchQuery::forSource (const juce::String& sourceId)
{
    filters.erase (std::remove_if (filters.begin(), filters.end(),
                                   [&sourceId] (const SearchFilter& f) { return f.sourceId != sourceId && f.sourceId != SourceIds::allSources; }),
                   filters.end());
    return *this;
}

void SearchQuery::removeFiltersOfKind (SearchFilter::Kind kind)
{
    filters.erase (std::remove_if (filters.begin(), filters.end(), [kind] (const SearchFilter& f) { return f.kind == kind; }), filters.end());
}

void SearchQuery::removeAlternative (const juce::String& groupId, const juce::String& text)
{
    for (auto& group : groups)
    {
        if (group.id != groupId)
            continue;

        auto& alts = group.alternatives;
        auto found = std::find_if (alts.begin(), alts.end(), [&text] (const SearchTerm& a) { return a.text == text; });
        if (found == alts.end())
            continue;

        // Erasing invalidates the iterator, so the comparison has to come first.
        const bool wasFirst = found == alts.begin();
        alts.erase (found);

        if (wasFirst && ! alts.empty())
        {
            // splitForDatabase and searchQueryToText read the group's own fields once a single
            // alternative is left, so stale values would bring the removed word back.
            group.text = alts.front().text;
            group.matchType = alts.front().matchType;
        }
        return;
    }
}

std::vector<SearchFilter> SearchQuery::getCollectionFilters() const
{
    std::vector<SearchFilter> result;
    for (const auto& f : filters)
        if (f.kind == SearchFilter::Kind::collections)
            result.push_back (f);
    return result;
}

juce::String SearchQuery::filtersToString() const
{
    juce::String s;
    for (const auto& f : filters)
    {
        s << "{ " << static_cast<int> (f.kind) << ", " << f.field << ", "
          << "[";
        // Blank values are left out; each written value is followed by a comma, the last one too.
        for (const auto& v : f.values)
            if (holdsText (v))
                s << v << ", ";
        s << "], " << f.sourceId << "};"
          << "\n";
    }
    return s;
}

std::array<SearchQuery, 3> SearchQuery::splitForDatabase (const juce::StringArray& fields)
{
    if (Options::getThesaurusEnabled())
        expandQueryWithThesaurus (*this);

    // Blank alternatives would become patterns that match everything (or,
    // excluded, nothing); a group left without any says nothing about the
    // sounds wanted.
    std::vector<SearchTerm> usable;
    for (const auto& group : groups)
    {
        // Working on copies leaves the blank alternatives in this query's own groups.
        SearchTerm copy = group;
        copy.alternatives.erase (std::remove_if (copy.alternatives.begin(), copy.alternatives.end(), [] (const SearchTerm& a) { return ! holdsText (a.text); }),
                                 copy.alternatives.end());
        if (! copy.alternatives.empty())
            usable.push_back (std::move (copy));
    }

    std::array<SearchQuery, 3> sub;

    for (const auto& group : usable)
    {
        if (group.alternatives.size() <= 1)
        {
            // A lone -"dog" goes to the exclusion path at once, so the field check further down
            // does not move it to the regular expressions.
            if (usable.size() == 1 && group.matchType == SearchTerm::MatchType::EQUALS && group.flag == SearchTerm::Flag::excluded)
                sub[exclusion].groups.push_back (group);
            else if (group.matchType == SearchTerm::MatchType::EQUALS)
                sub[textSearch].groups.push_back (group);
            else if (group.matchType == SearchTerm::MatchType::CONTAINS || group.matchType == SearchTerm::MatchType::STARTSWITH
                     || group.matchType == SearchTerm::MatchType::ENDSWITH)
                sub[regexSearch].groups.push_back (group);
        }
        else
        {
            // The choices of a group are joined by OR and cannot be spread over two sub-queries,
            // so one inexact choice sends the whole group to the regular expressions. A plain dog
            // widened with the exact word hound goes there; a quoted "dog" with hound stays with
            // the text index.
            const bool allExact = std::all_of (group.alternatives.begin(), group.alternatives.end(),
                                               [] (const SearchTerm& a) { return a.matchType == SearchTerm::MatchType::EQUALS; });
            sub[allExact ? textSearch : regexSearch].groups.push_back (group);
        }
    }

    // The text index covers "searchable" only.
    if (! fields.contains (SoundFields::searchable.toString()))
    {
        auto& text = sub[textSearch].groups;
        auto& regex = sub[regexSearch].groups;
        regex.insert (regex.end(), text.begin(), text.end());
        text.clear();
    }

    // A text search made of negations only matches nothing, and a single
    // excluded word would be written bare and so be selected: exact words
    // to leave out go to the exclusion path unless some group selects.
    auto& text = sub[textSearch].groups;
    // In dog -"cat" the plain dog sits with the regular expressions, so cat is alone here and
    // moves to the exclusion path. In "dog" -"cat" both stay, because "dog" selects.
    const bool anyPositive = std::any_of (text.begin(), text.end(), [] (const SearchTerm& g) { return g.flag != SearchTerm::Flag::excluded; });
    if (! anyPositive && ! text.empty())
    {
        auto& excl = sub[exclusion].groups;
        excl.insert (excl.end(), text.begin(), text.end());
        text.clear();
    }

    return sub;
}

juce::String searchQueryToText (const SearchQuery& query)
{
    juce::StringArray parts;

    for (const auto& group : query.groups)
    {
        juce::String part;
        // The minus is written once and covers the whole bracket: an excluded group of a plain dog
        // and an exact cat gives -(dog,"cat").
        if (group.flag == SearchTerm::Flag::excluded)
            part << "-";

        if (group.alternatives.size() <= 1)
        {
            part << decorate (group);
        }
        else
        {
            juce::StringArray alts;
            for (const auto& a : group.alternatives)
                alts.add (decorate (a));
            part << "(" << alts.joinIntoString (",") << ")";
        }
        parts.add (part);
    }

    return parts.joinIntoString (" ");
}
