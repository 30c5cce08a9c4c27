#pragma once

#include "search/SearchQuery.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/results/FilterTag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The scrolling row of filter tags above the results table: the filters of
// the current query, then its term groups, then its sort. Closing a tag or
// a segment tells the owner which part of the query to drop; the owner
// searches again and calls updateFromQuery with the new query.
class FilterTagsComponent : public juce::Component, public SettableHelpInfoClient
{
public:
    FilterTagsComponent();
    ~FilterTagsComponent() override;

    // Deletes every tag and builds the row again from the query.
    void updateFromQuery (SearchQuery query);

    // Takes the tag out of the row and hands it to onTagClosed; it lives
    // while a holder of the shared pointer keeps it.
    void removeTag (FilterTag* tag);

    bool isEmpty() const { return tags.isEmpty(); }
    int getNumTags() const { return tags.size(); }
    FilterTag* getTag (int index) const { return tags[index]; }
    static int getPreferredHeight() { return 36; }

    void resized() override;

    std::function<void (std::shared_ptr<FilterTag>)> onTagClosed = [] (std::shared_ptr<FilterTag>) {};
    std::function<void (const juce::String& groupId, const juce::String& value)> onSegmentClosed = [] (const juce::String&, const juce::String&) {};
    std::function<void()> onTagsChanged = [] {};

private:
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<FilterTag> tags;

    JUCE_DECLARE_NON_COPYABLE (FilterTagsComponent)
};
