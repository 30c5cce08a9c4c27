/*
 * Turns the searched flags of a collection tree into the filters of a search. makeScope uses the
 * excluded walk only to test for the unfiltered case, then groups the result of the searched walk
 * by source. Both walks descend whether or not they add the node itself, so a searched child of an
 * excluded parent is still found.
 */
#include "collections/ui/CollectionSearchScope.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"

#include <map>
#include <string>

namespace F = CollectionInfoFields;

namespace CollectionSearchScope
{
juce::Array<juce::ValueTree> getSearchedCollections (const juce::ValueTree& node)
{
    juce::Array<juce::ValueTree> result;
    // A node without the flag counts as searched.
    if ((bool) node.getProperty (F::searched, true))
        result.add (node);
    for (const auto& child : node)
        result.addArray (getSearchedCollections (child));
    return result;
}

juce::Array<juce::ValueTree> getExcludedCollections (const juce::ValueTree& node)
{
    juce::Array<juce::ValueTree> result;
    const auto id = node.getProperty (F::id).toString();
    if (id.isNotEmpty() && ! (bool) node.getProperty (F::searched, true) && ! (bool) node.getProperty (F::isHeading, false)
        && id != CollectionIds::mongoRootCollection)
        result.add (node);
    for (const auto& child : node)
        result.addArray (getExcludedCollections (child));
    return result;
}

Scope makeScope (const juce::ValueTree& root)
{
    Scope scope;
    if (getExcludedCollections (root).isEmpty())
    {
        scope.allSources = true;
        return scope;
    }

    struct Group
    {
        juce::StringArray ids;
        juce::String firstName;
    };
    std::map<std::string, Group> bySource; // ordered by the source text's bytes
    for (const auto& node : getSearchedCollections (root))
    {
        // Searched nodes with ids 3, 1, 2 and sources b, a, a end up as a: [1, 2] and b: [3].
        auto& group = bySource[node.getProperty (F::source).toString().toStdString()];
        if (group.ids.isEmpty())
            group.firstName = node.getProperty (F::name).toString();
        group.ids.add (node.getProperty (F::id).toString());
    }

    for (const auto& [source, group] : bySource)
    {
        // Nodes without a source share the empty key and get no filter; if there are no others,
        // sources stays empty with allSources false.
        if (source.empty())
            continue;
        const auto sourceId = juce::String (source);
        scope.sources.add (sourceId);
        scope.filters.emplace_back (SearchFilter::collections, "collectionId", group.ids, sourceId, group.firstName);
    }
    return scope;
}
} // namespace CollectionSearchScope
