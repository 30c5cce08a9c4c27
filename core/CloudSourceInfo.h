#pragma once

#include <juce_data_structures/juce_data_structures.h>

// One cloud source (a library or collection source of the service) for which
// a cloud search source is created. A value tree record of type "sources".
class CloudSourceInfo
{
public:
    CloudSourceInfo();

    juce::String getId() const;
    void setId (const juce::String& newId);
    juce::String getUrl() const;

    juce::ValueTree tree;
    juce::UndoManager* undoManager = nullptr;
};
