#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The reply of the user-collections request: the user's cloud sources and
// cloud collections as trees. "response" holds "sources" and "collections"
// as children when the reply carried the corresponding list.
class UserCollectionsResponseInfo
{
public:
    UserCollectionsResponseInfo();
    explicit UserCollectionsResponseInfo (const juce::var& reply);

    juce::ValueTree sources;
    juce::ValueTree collections;
    juce::ValueTree response;
    juce::UndoManager* undoManager = nullptr;
};
