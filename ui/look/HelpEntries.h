#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The fixed table of help entries shown in the help panel. Ids are five
// digits: two for the panel, three for the item within it (000 being the
// panel itself); "08000" is the default entry shown when nothing is hovered.
class HelpEntries
{
public:
    struct Entry
    {
        juce::String id, title, text;
    };

    // All entries in table order.
    static const std::vector<Entry>& getAll();

    // The entry with this id, or null.
    static const Entry* find (const juce::String& id);

    static constexpr const char* defaultEntryId = "08000";
};
