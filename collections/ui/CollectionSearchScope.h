#pragma once

#include "search/SearchFilter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// What a search covers, from the "searched" flags of the collection tree.
namespace CollectionSearchScope
{
// The node when searched, then the searched sets of its children (depth
// first); headings and the root count when flagged.
juce::Array<juce::ValueTree> getSearchedCollections (const juce::ValueTree& node);

// The node when it has an id, is not searched and is neither a heading nor
// the root, then the excluded sets of its children.
juce::Array<juce::ValueTree> getExcludedCollections (const juce::ValueTree& node);

// The collection filters of a search over the tree and the sources that
// answer it. With nothing excluded: no filter and allSources set. Otherwise
// one filter per non-empty "source" of the searched collections (sources in
// byte order, ids in tree order, labelled with the first one's name).
struct Scope
{
    bool allSources = false;
    juce::StringArray sources;
    std::vector<SearchFilter> filters;
};
Scope makeScope (const juce::ValueTree& root);
} // namespace CollectionSearchScope
