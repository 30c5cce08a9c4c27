/*
 * Turns the parsed reply into one "response" tree whose children are the same shared nodes as the
 * members sources and collections, so a change made through either is seen in both.
 */
#include "core/UserCollectionsResponseInfo.h"

#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"

namespace F = CollectionInfoFields;

namespace
{
const juce::Identifier responseType { "response" };
}

UserCollectionsResponseInfo::UserCollectionsResponseInfo()
    : sources (F::sources)
    , collections (F::collections)
    , response (responseType)
{
}

UserCollectionsResponseInfo::UserCollectionsResponseInfo (const juce::var& reply)
    : UserCollectionsResponseInfo()
{
    // A reply that lacks the list, or is no object, gives no array and the tree stays out of
    // response; an empty list still attaches an empty tree.
    if (const auto* items = reply.getProperty (F::sources, {}).getArray())
    {
        for (const auto& item : *items)
            sources.appendChild (valueTreeFromJson (item, F::sources), undoManager);
        response.appendChild (sources, undoManager);
    }

    if (const auto* items = reply.getProperty (F::collections, {}).getArray())
    {
        for (const auto& item : *items)
            collections.appendChild (valueTreeFromJson (item, F::collections), undoManager);
        response.appendChild (collections, undoManager);
    }
}
