#pragma once

#include "ui/look/SettableHelpInfoClient.h"
#include "ui/results/ColumnViewItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VeskTableHeaderComponent;

// The "Column View Options" popup: one check box per named column of the
// results header; a box shows or hides its column at once.
class ColumnViewPopup : public juce::Component, public SettableHelpInfoClient
{
public:
    ColumnViewPopup();
    ~ColumnViewPopup() override;

    // Rebuilds the items from the header's columns (visible and hidden).
    void setHeader (VeskTableHeaderComponent* newHeader);
    VeskTableHeaderComponent* getHeader() const noexcept { return header; }

    int getNumItems() const { return items.size(); }
    ColumnViewItem* getItem (int index) const { return items[index]; }

    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::Label title;

private:
    juce::OwnedArray<ColumnViewItem> items;
    VeskTableHeaderComponent* header = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ColumnViewPopup)
};
