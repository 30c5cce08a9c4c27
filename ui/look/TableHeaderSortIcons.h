#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The sort icons of the results table's header. Only a header implementing
// this gets sort icons drawn in its columns.
class TableHeaderSortIcons
{
public:
    virtual ~TableHeaderSortIcons() = default;

    virtual juce::Drawable* getSortDescendingIcon() const = 0;
    virtual juce::Drawable* getSortAscendingIcon() const = 0;
    virtual juce::Drawable* getSortableHoverIcon() const = 0;
};
