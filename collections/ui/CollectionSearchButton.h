#pragma once

#include "collections/ui/CollectionTreeItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The include-in-search toggle at a collection row's left edge. It shows
// one of three icons: excluded, searched, or searched and the only
// selected collection.
class CollectionSearchButton : public juce::ToggleButton
{
public:
    explicit CollectionSearchButton (CollectionTreeItem& item);
    ~CollectionSearchButton() override;

    void setRowSelected (bool isSelected);

    // Which of the three icons is showing: 0 disabled, 1 search, 2 selected.
    int getShownIcon() const;

    void paintButton (juce::Graphics&, bool, bool) override {}
    void buttonStateChanged() override;
    void resized() override;

private:
    void updateIcon();
    juce::Drawable* chooseIcon() const;

    bool rowSelected = false;
    juce::Drawable* currentIcon = nullptr;
    std::unique_ptr<juce::Drawable> disabledIcon, searchIcon, selectedIcon;
    juce::WeakReference<CollectionTreeItem> item;

    JUCE_DECLARE_NON_COPYABLE (CollectionSearchButton)
};
